/*
 * Keeps a move document as pairs of lines: a leaving line with a negative quantity at place 1, and
 * an arriving partner at place 2 whose OSF_ORD_NO holds the leaving line's OSF_NO. TMoveSides
 * supplies columns, captions and messages, so one header window serves both stores and rooms. The
 * line window edits the leaving half; InsertLine and UpdateLine then write the partner within the
 * same savepoint, and DeleteLine removes the pair. LinesRefreshed reloads the arriving grid, and
 * the two grids follow each other's current row under the FFollowing guard. When a place changes,
 * the lines are moved first and the header field is set afterwards.
 */
#include "warehouse/documents/OsbMov.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/MovePairs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Shown by ParToBtnClick when the lot picked in store 2 differs from the line in price or
// currency; the pick is then dropped.
const QString PriceMismatch = QStringLiteral(
    "Цена выбранной партии на складе 2 не совпадает с ценой на складе 1. Выберите другую партию "
    "на складе 2, цена которой совпадает с ценой партии на складе 1. Если такой партии на складе "
    "2 не существует, то заведите новую партию на складе 2.");

// The warning about lines without lot of one side; `leaving` names the issue window, else the
// receipt window.
QString WithoutLot(const QString& side, bool leaving)
{
    return QStringLiteral("Обнаружены записи %1 без указания партий. Для привязки %2 к партиям "
                          "используйте опцию <Открыть \"Накладную перемещения\" в форме \"%3\"> и "
                          "функцию \"Разнести по партиям автоматически\" или укажите партию для "
                          "каждой записи вручную.")
        .arg(side, leaving ? QStringLiteral("выдачи") : QStringLiteral("прихода"),
             leaving ? QStringLiteral("Выдачи") : QStringLiteral("Прихода"));
}

// The lines of one side: those at the place :PlaceNo, with price × moved quantity as the amount.
// The quantity shows as stored: the leaving line's negative under "Уход", its partner's positive
// under "Приход"; both amounts are positive.
QString LinesQuery(const TMoveSides& s, bool leaving)
{
    // The minus turns the leaving amount positive: price 10 and stored quantity -3 give 30, the
    // same as the partner's 10 * 3.
    const QString amount =
        (leaving ? QStringLiteral("-OSF_STF_PRC*") : QStringLiteral("OSF_STF_PRC*")) + s.Quantity;
    const QString& quantity = s.Quantity;
    // STUFF and UNITS are joined strictly, so a line whose material or unit is not found does not
    // appear; a missing currency or place code merely leaves its cell empty. The text %ORDER% is
    // no numbered marker, so arg() passes it by, and it is replaced by the sort order before the
    // query is opened.
    return QStringLiteral(
               "select OSF_NO, OSF_DATE, %2, OSF_STF_NO, %3, STUFF_NAME, "
               "%4, OSF_STF_PRC, OSF_UPA, OSF_FAS, OSF_FAL, (%1) as CALC_TOT_PRC, "
               "UNIT_DENOTE, CUR_DENOTE, OSF_DIV_NO_TO, OSF_CAB_NO_TO, OSF_ORD_NO, OSF_PAR_NO\n"
               "from ORDSTF\n"
               "join STUFF on (STUFF_NO = OSF_STF_NO)\n"
               "join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
               "left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
               "%5\n"
               "where (OSF_OSB_NO = :OsbNo) and (%2 = :PlaceNo)\n"
               "order by %ORDER%")
        .arg(amount, s.PlaceColumn, s.CodeColumn, quantity, s.PlaceJoin);
}

QList<QPair<QString, QString>> GridColumns(const TMoveSides& s, bool leaving)
{
    return {{QStringLiteral("OSF_DATE"), QStringLiteral("Дата")},
            {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
            {s.CodeColumn, leaving ? s.FrCode : s.ToCode},
            {QStringLiteral("OSF_PAR_NO"), QStringLiteral("Партия")},
            {QStringLiteral("OSF_UPA"), QStringLiteral("Уп")},
            {QStringLiteral("OSF_FAS"), QStringLiteral("Фа")},
            {QStringLiteral("OSF_FAL"), QStringLiteral("Рф")},
            {s.Quantity, leaving ? QStringLiteral("Уход") : QStringLiteral("Приход")},
            {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед")},
            {QStringLiteral("OSF_STF_PRC"), QStringLiteral("Цена")},
            {QStringLiteral("CALC_TOT_PRC"), QStringLiteral("Сумма")},
            {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")}};
}

QString Quantity(double q)
{
    return QString::number(q, 'f', 3);
}

// Runs a line command; a database error is reported and undoes the command's savepoint.
template <class F> bool Guarded(F&& f)
{
    // When the handler runs, the command's local objects are already unwound, so a savepoint
    // opened inside it is closed before the message waits for the user. Exceptions other than
    // EDatabaseError pass through to the caller.
    try {
        return f();
    } catch (const EDatabaseError& e) {
        ShowWarning(e.Message);
        return false;
    }
}

} // namespace

// --- the two moves
// --------------------------------------------------------------------------------

const TMoveSides& TMoveSides::Of(TMovePlace place)
{
    // The fields are filled by position, and nearly all are strings, so the compiler would not
    // notice two of them swapped: a new field needs its value at the same place in both tables.
    // The tables are static, so the returned reference stays valid while the program runs.
    static const TMoveSides stores{
        TMovePlace::Store,
        QStringLiteral("MOV"),
        QStringLiteral("Накладная перемещения СО СКЛАДА НА СКЛАД"),
        QStringLiteral("Перемещение СКЛАД -> СКЛАД"),
        QStringLiteral("OSF_STF_DEB"),
        QStringLiteral("OSF_WAR_NO"),
        QStringLiteral("left join DIVISIONS on (DIV_NO = OSF_WAR_NO)"),
        QStringLiteral("DIV_CODE"),
        QStringLiteral("OSB_FR_DIV_NO"),
        QStringLiteral("OSB_TO_DIV_NO"),
        QStringLiteral("Склад 1:"),
        QStringLiteral("Склад 2:"),
        QStringLiteral("Выбор склада отделения"),
        QStringLiteral("Уход со склада 1"),
        QStringLiteral("Приход на склад 2"),
        QStringLiteral("Скл 1"),
        QStringLiteral("Скл 2"),
        QStringLiteral("Склад 2 должен отличаться от склада 1: перемещение внутри одного склада "
                       "не выполняется."),
        WithoutLot(QStringLiteral("ухода со склада 1"), true),
        WithoutLot(QStringLiteral("прихода на склад 2"), false),
        QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы будут "
                       "прикреплены к другому складу. Продолжить операцию?"),
        QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы будут "
                       "прикреплены к другому складу. После этого Вам потребуется сделать новую "
                       "разноску по партиям. Продолжить операцию?"),
        "FrDivE",
        "ToDivE"};
    // Rooms differ from stores in what is moved, not just in wording: the quantity is OSF_STF_GIV
    // instead of OSF_STF_DEB, and the place is OSF_CAB_NO instead of OSF_WAR_NO. The question
    // about changing place 2 also says nothing of distributing to lots again, as the one for
    // stores does.
    static const TMoveSides rooms{
        TMovePlace::Room,
        QStringLiteral("MOC"),
        QStringLiteral("Накладная перемещения С КАБИНЕТА НА КАБИНЕТ"),
        QStringLiteral("Перемещение ПОМЕЩЕНИЕ -> ПОМЕЩЕНИЕ"),
        QStringLiteral("OSF_STF_GIV"),
        QStringLiteral("OSF_CAB_NO"),
        QStringLiteral("left join CABINETS on (CAB_NO = OSF_CAB_NO)"),
        QStringLiteral("CAB_CODE"),
        QStringLiteral("OSB_FR_CAB_NO"),
        QStringLiteral("OSB_TO_CAB_NO"),
        QStringLiteral("Помещение 1:"),
        QStringLiteral("Помещение 2:"),
        QStringLiteral("Выбор помещения"),
        QStringLiteral("Уход из кабинета 1"),
        QStringLiteral("Приход на кабинет 2"),
        QStringLiteral("Каб 1"),
        QStringLiteral("Каб 2"),
        QStringLiteral("Помещение 2 должно отличаться от помещения 1: перемещение внутри одного "
                       "помещения не выполняется."),
        WithoutLot(QStringLiteral("ухода из кабинета 1"), true),
        WithoutLot(QStringLiteral("прихода в кабинет 2"), false),
        QStringLiteral("При изменении помещения ВСЕ внесенные в накладную материалы по уходу "
                       "будут прикреплены к другому помещению. Продолжить операцию?"),
        QStringLiteral("При изменении помещения ВСЕ внесенные в накладную материалы по приходу "
                       "будут прикреплены к другому помещению. Продолжить операцию?"),
        "FrCabE",
        "ToCabE"};
    return place == TMovePlace::Room ? rooms : stores;
}

// --- the header ----------------------------------------------------------------------------------

TOsbMovForm::TOsbMovForm(TMovePlace place)
    : TOsbBaseForm(TMoveSides::Of(place).Type, TMoveSides::Of(place).Quantity),
      FSides(TMoveSides::Of(place))
{
    // The base is built before FSides is set, which is why it gets its type and quantity column
    // from TMoveSides::Of directly. The body below may use FSides.
    setObjectName(place == TMovePlace::Room ? QStringLiteral("OsbMocForm")
                                            : QStringLiteral("OsbMovForm"));
    setWindowTitle(FSides.Caption);
    // The order both grids start with; LinesRefreshed adds OSF_NO to it for the arriving lines.
    FSort = QStringLiteral("OSF_DATE, STUFF_NAME");
    auto* banner = new QLabel(FSides.Banner, this);
    banner->setObjectName(QStringLiteral("BannerL"));
    HeaderLayout()->addWidget(banner);
    auto* sides = new QHBoxLayout;
    HeaderLayout()->addLayout(sides);
    auto* from = new QGroupBox(QStringLiteral("Откуда "), this);
    auto* ff = new QFormLayout(from);
    FrOrgE = AddPickRow(ff, from, QStringLiteral("Организация:"), "FrOrgE", "FrOrgBtn",
                        QStringLiteral("Выбор организации - поставщика"), &FrOrgBtn);
    FrDivE =
        AddPickRow(ff, from, FSides.FrLabel, FSides.FrName, "FrDivBtn", FSides.PickTip, &FrDivBtn);
    FrPerE = AddPickRow(ff, from, QStringLiteral("Отпустил:"), "FrPerE", "FrPerBtn",
                        QStringLiteral("Выбор персоны"), &FrPerBtn);
    sides->addWidget(from);
    auto* to = new QGroupBox(QStringLiteral("Куда "), this);
    auto* tf = new QFormLayout(to);
    ToOrgE = AddPickRow(tf, to, QStringLiteral("Организация:"), "ToOrgE", "ToOrgBtn",
                        QStringLiteral("Выбор организации - получателя"), &ToOrgBtn);
    ToDivE =
        AddPickRow(tf, to, FSides.ToLabel, FSides.ToName, "ToDivBtn", FSides.PickTip, &ToDivBtn);
    ToPerE = AddPickRow(tf, to, QStringLiteral("Получил:"), "ToPerE", "ToPerBtn",
                        QStringLiteral("Выбор персоны"), &ToPerBtn);
    sides->addWidget(to);
    // What OK asks for, underlined.
    UnderlineCaptions({NumberE, DateE, PmtCB, FrOrgE, FrDivE, FrPerE, ToOrgE, ToDivE, ToPerE});

    // The leaving grid stays the base grid; the arriving grid goes under it.
    auto* lineLayout = static_cast<QVBoxLayout*>(LinePanel->layout());
    // The base grid leaves its old layout before it gets a new parent. The two panels then go in
    // at positions 0 and 1 with equal stretch, above whatever else the base put into the panel,
    // and share the free height evenly. The cast above relies on the base having given LinePanel a
    // QVBoxLayout.
    lineLayout->removeWidget(LinesGrid);
    OutPanel = new QGroupBox(FSides.OutTitle, LinePanel);
    auto* outLayout = new QVBoxLayout(OutPanel);
    LinesGrid->setParent(OutPanel);
    outLayout->addWidget(LinesGrid);
    InPanel = new QGroupBox(FSides.InTitle, LinePanel);
    auto* inLayout = new QVBoxLayout(InPanel);
    // The arriving lines have a query of their own on the same database as the leaving ones, so
    // they show pairs not yet finally stored.
    FInLines = std::make_unique<TQuery>(OsfsDM()->Database());
    InGrid = NewQueryGrid(InPanel, "InGrid", FInLines.get(), this, &FInModel);
    // The arriving lines' material takes the free width, as the leaving lines' does.
    KeepColumnFitted(InGrid, QStringLiteral("STUFF_NAME"), 11);
    inLayout->addWidget(InGrid);
    lineLayout->insertWidget(0, OutPanel, 1);
    lineLayout->insertWidget(1, InPanel, 1);

    auto* sums = new QHBoxLayout;
    sums->addWidget(new QLabel(QStringLiteral("Сумма:"), this));
    SumE = new QLineEdit(this);
    SumE->setObjectName(QStringLiteral("SumE"));
    SumE->setReadOnly(true);
    sums->addWidget(SumE);
    sums->addWidget(new QLabel(QStringLiteral("Курс $:"), this));
    UsdRateE = new QLineEdit(this);
    UsdRateE->setObjectName(QStringLiteral("UsdRateE"));
    sums->addWidget(UsdRateE);
    UsdRateBtn = new QPushButton(QStringLiteral("$"), this);
    UsdRateBtn->setObjectName(QStringLiteral("UsdRateBtn"));
    UsdRateBtn->setToolTip(QStringLiteral("Взять установленные в системе текущие курсы валют"));
    sums->addWidget(UsdRateBtn);
    sums->addStretch(1);
    HeaderLayout()->addLayout(sums);
    // A move has no print form.
    PrintBtn->setEnabled(false);
    InsBtn->setToolTip(QStringLiteral("Вставить"));
    UpdBtn->setToolTip(QStringLiteral("Изменить"));
    DelBtn->setToolTip(QStringLiteral("Удалить"));

    TQuery* h = &Header();
    Binder().Bind(UsdRateE, h, QStringLiteral("OSB_USD_RATE"));
    connect(FrOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(FrOrgE, "OSB_FR_ORG_NO"); });
    connect(ToOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(ToOrgE, "OSB_TO_ORG_NO"); });
    connect(FrPerBtn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(FrPerE, "OSB_FR_PER_NO", "OSB_FR_PER_NAME"); });
    connect(ToPerBtn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(ToPerE, "OSB_TO_PER_NO", "OSB_TO_PER_NAME"); });
    connect(FrDivBtn, &QPushButton::clicked, this, [this] { PickPlace(true); });
    connect(ToDivBtn, &QPushButton::clicked, this, [this] { PickPlace(false); });
    connect(UsdRateBtn, &QPushButton::clicked, this, [this] {
        // The rate goes into the header field first and the edits are then loaded from it, so
        // field and edit agree. Without the library data module the button does nothing.
        if (TLibDM* lib = LibDM()) {
            SetHeader("OSB_USD_RATE", lib->GetCurByNo(nullptr, nullptr, 101));
            Binder().Load();
        }
    });
    // Cancel warns about lines without lot too, then closes as usual.
    disconnect(CancelBtn, &QPushButton::clicked, nullptr, nullptr);
    // The button's earlier handlers are removed first, so the closing runs once and after the
    // warnings. The result of the check is not used: lines without a lot do not hold Cancel back.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        WarnLinesWithoutLot();
        CancelBtnClick();
    });
    // Each query moves the other one's current row. FFollowing breaks the circle, as the second
    // move would otherwise call back the first.
    connect(&Lines(), &TQuery::CurrentChanged, this, [this] { FollowLeaving(); });
    connect(FInLines.get(), &TQuery::CurrentChanged, this, [this] { FollowArriving(); });
}

// Defined here, where TQuery is a complete type, as the owning pointer FInLines needs to delete
// it.
TOsbMovForm::~TOsbMovForm() = default;

// Our own organization and the current user stand on both sides until changed. Place 2 gets no
// default, so RequiredFilled asks for it.
void TOsbMovForm::ApplyTypeDefaults()
{
    TQuery& h = Header();
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    const TStockState& st = StockState();
    set("OSB_FR_ORG_NO", st.Options.OurOrgNo);
    set("OSB_TO_ORG_NO", st.Options.OurOrgNo);
    // A move between rooms starts with no room; a move between stores from the current store.
    const double store =
        st.LineDefaults.CurrentStore != 0 ? st.LineDefaults.CurrentStore : st.Options.NakDivNo;
    // With neither a current store nor one in the options the field becomes null rather than a key
    // of 0.
    if (FSides.Place == TMovePlace::Store)
        set("OSB_FR_DIV_NO", store != 0 ? QVariant(store) : QVariant());
    const double per = MainState().UserPerNo;
    // Cut to 30 characters, the length the room move's window also allows for a typed name.
    // Without a user person the name is left null.
    const QVariant name = per != 0 ? QVariant(StockNames::PersonName(per).left(30)) : QVariant();
    set("OSB_FR_PER_NO", per);
    set("OSB_FR_PER_NAME", name);
    set("OSB_TO_PER_NO", per);
    set("OSB_TO_PER_NAME", name);
}

void TOsbMovForm::ShowHeaderNames()
{
    FrOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_FR_ORG_NO")));
    ToOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_ORG_NO")));
    FrDivE->setText(PlaceText(Header().FieldByName(FSides.FrField).AsFloat()));
    ToDivE->setText(PlaceText(Header().FieldByName(FSides.ToField).AsFloat()));
    // Person names are read from the header's own name fields, not looked up by number, so a name
    // typed in the room move is shown as it was typed.
    FrPerE->setText(Header().FieldByName(QStringLiteral("OSB_FR_PER_NAME")).AsString());
    ToPerE->setText(Header().FieldByName(QStringLiteral("OSB_TO_PER_NAME")).AsString());
}

// Typed values are stored first, because the date is read through the header. The places are
// checked twice, by text and by key: a name alone does not prove that a place was picked, and a
// key alone may have no name to show.
bool TOsbMovForm::RequiredFilled()
{
    Binder().Store();
    for (QLineEdit* e : {NumberE, FrOrgE, FrDivE, FrPerE, ToOrgE, ToDivE, ToPerE})
        if (e->text().trimmed().isEmpty())
            return false;
    return DocDate().isValid() && Header().FieldByName(FSides.FrField).AsFloat() != 0 &&
           Header().FieldByName(FSides.ToField).AsFloat() != 0 && ComboKey(PmtCB) != 0;
}

QString TOsbMovForm::RequiredMessage() const
{
    // Message 1156 names the stores; a move between rooms names its rooms.
    if (FSides.Place == TMovePlace::Room)
        return QStringLiteral("Заполните все обязательные поля накладной перемещения: номер, дату, "
                              "организации, помещения 1 и 2, отпустившего, получившего и форму "
                              "оплаты.");
    return GetMes(1156);
}

// Two places not yet chosen both read as 0 and count as equal, so the callers check the required
// data first.
bool TOsbMovForm::PlacesDiffer()
{
    if (Header().FieldByName(FSides.FrField).AsFloat() !=
        Header().FieldByName(FSides.ToField).AsFloat())
        return true;
    ShowWarning(FSides.SameMessage);
    return false;
}

// A store shows its name alone, a room its code and name; trimming removes the space left by a
// missing part.
QString TOsbMovForm::PlaceText(double placeNo) const
{
    if (FSides.Place == TMovePlace::Store)
        return StockNames::DivisionName(placeNo);
    QString name;
    const QString code = StockNames::CabinetCode(placeNo, &name);
    return (code + QLatin1Char(' ') + name).trimmed();
}

// Picks place 1 (source) or place 2 and passes it to ChangePlace. The current key goes into the
// picker and comes back replaced by the chosen one.
void TOsbMovForm::PickPlace(bool source)
{
    // With lines the user agrees first that they follow the place, then picks it.
    const bool hasLines = HasLines();
    if (hasLines && !AskYesNo(source ? FSides.FrQuestion : FSides.ToQuestion))
        return;
    double key = Header().FieldByName(source ? FSides.FrField : FSides.ToField).AsFloat();
    QString code, name;
    const bool chosen = FSides.Place == TMovePlace::Room ? StockPickers().Cabinet(key, code, name)
                                                         : StockPickers().Division(key, name);
    // An agreement given above is passed on as `asked`, so ChangePlace does not put the same
    // question again. For a store the code stays empty and the text is just its name.
    if (chosen)
        ChangePlace(source, key, (code + QLatin1Char(' ') + name).trimmed(), hasLines);
}

// The new line's date is derived from this shared date in ApplyNewDefaults, so it has to be set
// before the line window opens.
void TOsbMovForm::FillLinePresets()
{
    StockState().Context.DocDate = DocDate();
}

// The header's stores and payment form are copied into the factory, so a line window opened later
// works with the values of this moment.
TEditorFactory TOsbMovForm::LineEditor()
{
    TOsfMovForm::TDefaults d;
    d.OsbNo = Key();
    d.FrDivNo = HeaderNumber("OSB_FR_DIV_NO");
    d.ToDivNo = HeaderNumber("OSB_TO_DIV_NO");
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfMovForm(d)); };
}

QString TOsbMovForm::LinesSql() const
{
    return LinesQuery(FSides, true);
}

QString TOsbMovForm::LinesCaption() const
{
    return GetMes(1164);
}

QList<QPair<QString, QString>> TOsbMovForm::LineColumns() const
{
    return GridColumns(FSides, true);
}

// Place 1 is read from the header at each load. A changed place must therefore be in the header
// before the lines are refreshed, or the query would look for them at the old one.
void TOsbMovForm::BindLinesParams(TQuery& lines)
{
    lines.SetParam(QStringLiteral("PlaceNo"), Header().FieldByName(FSides.FrField).AsFloat());
}

// Reloads the arriving grid after the leaving one, and tries to keep its current row.
void TOsbMovForm::LinesRefreshed()
{
    const double keep = FInLines->Active() && !FInLines->IsEmpty()
                            ? FInLines->FieldByName(QStringLiteral("OSF_NO")).AsFloat()
                            : 0;
    const bool following = FFollowing;
    // Opening and positioning the arriving query would move the leaving grid through
    // FollowArriving, away from the row just restored there. The former value is put back
    // afterwards instead of plain false, so a caller that had the guard set keeps it.
    FFollowing = true;
    FInLines->Close();
    FInLines->ClearParams();
    // OSF_NO closes the sort order, so lines with the same date and material keep a fixed sequence
    // between reloads.
    FInLines->SetSql(LinesQuery(FSides, false)
                         .replace(QStringLiteral("%ORDER%"), FSort + QStringLiteral(", OSF_NO")));
    FInLines->SetParam(QStringLiteral("OsbNo"), Key());
    FInLines->SetParam(QStringLiteral("PlaceNo"), Header().FieldByName(FSides.ToField).AsFloat());
    FInLines->Open();
    if (keep != 0)
        FInLines->Locate(QStringLiteral("OSF_NO"), keep);
    ShowStockLineDecimals(InGrid, *FInLines);
    ShowGridColumns(InGrid, FInModel, *FInLines, GridColumns(FSides, false));
    FFollowing = following;
    // Matches the arriving row to the current leaving one. The row kept above therefore counts
    // when there is no leaving line, or when its partner is not found.
    FollowLeaving();
    // The caption counts the leaving lines only.
    const int count = Lines().Active() ? Lines().RecordCount() : 0;
    LinePanel->setTitle(count > 0 ? LinesCaption() + QString::number(count) : QString());
}

// Gives 0 when the grid is closed or empty; the line commands take 0 as "nothing to work on".
double TOsbMovForm::CurrentLeavingKey()
{
    return Lines().Active() && !Lines().IsEmpty()
               ? Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat()
               : 0;
}

void TOsbMovForm::FollowLeaving()
{
    const double key = CurrentLeavingKey();
    if (FFollowing || key == 0 || !FInLines->Active())
        return;
    FFollowing = true;
    FInLines->Locate(QStringLiteral("OSF_ORD_NO"), key);
    FFollowing = false;
}

void TOsbMovForm::FollowArriving()
{
    if (FFollowing || !FInLines->Active() || FInLines->IsEmpty() || !Lines().Active())
        return;
    // An arriving line without a back reference has no leaving line to show, so the other grid
    // stays where it is.
    const double leaving = FInLines->FieldByName(QStringLiteral("OSF_ORD_NO")).AsFloat();
    if (leaving == 0)
        return;
    FFollowing = true;
    Lines().Locate(QStringLiteral("OSF_NO"), leaving);
    FFollowing = false;
}

void TOsbMovForm::LockHeaderControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{FrOrgBtn, FrDivBtn, FrPerBtn, ToOrgBtn,
                                                      ToDivBtn, ToPerBtn, UsdRateE, UsdRateBtn})
        w->setEnabled(false);
    // Takes away the arriving grid's handlers in this window, such as the double-click that the
    // room move adds. The grids go on following each other, since that hangs on the queries and
    // not on the grid.
    disconnect(InGrid, nullptr, this, nullptr);
}

// The totals passed in are not used. The sum is worked out from the document's stored lines for
// the kind of place, and the header field and the edit both get the same rounded figure.
void TOsbMovForm::WriteTotals(const TStockDocTotals&)
{
    const double sum = PriceTotal(MoveDocumentSum(OsfsDM()->Database(), Key(), FSides.Place));
    Header().FieldByName(QStringLiteral("OSB_SUM")).SetValue(sum);
    SumE->setText(QString::number(sum, 'f', 2));
}

void TOsbMovForm::showEvent(QShowEvent* event)
{
    TOsbBaseForm::showEvent(event);
    if (FShown)
        return;
    // The window may be shown more than once; the handlers below need to be removed just the first
    // time. By then the constructors of derived windows have run, so connections made there are
    // covered too.
    FShown = true;
    // A holder of right 100083 edits no existing move by double-click or the lines' menu, whatever
    // its date; the buttons stay for a document of today.
    if (Tag == 2 && HasUserFunction(StockRights::NoBackdatedDocuments)) {
        disconnect(LinesGrid, &QTableView::doubleClicked, this, nullptr);
        disconnect(InGrid, &QTableView::doubleClicked, this, nullptr);
        LinesGrid->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

bool TOsbMovForm::DeleteQuestion()
{
    return AskYesNo(QStringLiteral("Удалить запись о перемещении материала ?"));
}

// Checks run from the cheapest to the dearest: the header must be ready, then the places must
// differ, and only then is the line window opened. Two equal places would give a pair that takes
// and returns at the same spot.
bool TOsbMovForm::InsertLine()
{
    if (!ReadyForLines())
        return false;
    if (!PlacesDiffer())
        return false;
    FillLinePresets();
    TOsfsDM* dm = OsfsDM();
    double key = 0;
    const bool stored = Guarded([&] {
        // The line and its partner are one savepoint, stored together: no leaving line is kept
        // without its partner. The line window therefore writes into the pair's savepoint (it is
        // given no database of its own to commit), and the pair is stored below.
        TTransactionScope pair(dm->Database(), TTransactionScope::TMode::Savepoint);
        // Leaving without Commit gives up the savepoint, so cancelling the window stores nothing.
        if (!InsertViaFormKey(dm->UdiQuery(), nullptr, QStringLiteral("OSF_NO_SEQ"),
                              QStringLiteral("OSF_NO"), LineEditor(), nullptr, key))
            return false;
        // The partner is written from the leaving line's key, so that line has to be stored first.
        // If this step fails, the savepoint takes the leaving line back with it.
        WriteMovePartner(dm->Database(), key, FSides.Place);
        pair.Commit();
        return true;
    });
    // The preset material serves one insertion and is cleared whether or not the line was stored;
    // otherwise the next new line would start with it.
    StockState().Context.PresetStfNo = 0;
    if (stored)
        SetChanged(true);
    // A failed insertion may leave a number in key, so the grid is led to the new line only when
    // the pair was really stored.
    RefreshLines(stored ? key : 0);
    StoreLineChange(stored);
    return stored;
}

// Works like InsertLine on an existing pair: the partner is written again after each stored
// change, so that both halves keep the same data. The grid returns to the line even after Cancel.
bool TOsbMovForm::UpdateLine()
{
    const double key = CurrentLeavingKey();
    if (Locked() || key == 0)
        return false;
    TOsfsDM* dm = OsfsDM();
    const bool stored = Guarded([&] {
        TTransactionScope pair(dm->Database(), TTransactionScope::TMode::Savepoint);
        if (!UpdateViaFormKey(dm->UdiQuery(), nullptr, nullptr, QStringLiteral("OSF_NO"),
                              LineEditor(), key))
            return false;
        WriteMovePartner(dm->Database(), key, FSides.Place);
        pair.Commit();
        return true;
    });
    if (stored)
        SetChanged(true);
    RefreshLines(key);
    StoreLineChange(stored);
    return stored;
}

// The key is taken before anything else, because stepping back to the previous row below changes
// what the grid calls current.
bool TOsbMovForm::DeleteLine()
{
    const double key = CurrentLeavingKey();
    if (Locked() || key == 0)
        return false;
    // The date is checked before the question, so the user is not asked to confirm a deletion that
    // is then refused. An empty second date stands for "no new date".
    if (!LineDatesWritable(Lines().FieldByName(QStringLiteral("OSF_DATE")).AsDate(), QDate()))
        return false;
    if (!DeleteQuestion())
        return false;
    // The grid returns to the line before the deleted one.
    double prior = 0;
    // The step back has to come before the deletion, while the neighbouring row can still be read.
    // From the first row there is nothing to return to and prior stays 0.
    if (Lines().RecNo() > 1) {
        Lines().Prior();
        prior = Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    }
    if (!Guarded([&] {
            // Both halves go in one call; the arriving line is never deleted by itself from here.
            DeleteMovePair(OsfsDM()->Database(), Key(), key);
            return true;
        }))
        return false;
    SetChanged(true);
    RefreshLines(prior);
    StoreLineChange();
    return true;
}

bool TOsbMovForm::ChangeSource(double placeNo, const QString& text)
{
    return ChangePlace(true, placeNo, text, false);
}

bool TOsbMovForm::ChangeDestination(double placeNo, const QString& text)
{
    return ChangePlace(false, placeNo, text, false);
}

bool TOsbMovForm::HasLines()
{
    return Lines().Active() && !Lines().IsEmpty();
}

// Gives place 1 or place 2 a new value and lets existing lines follow. It returns false and leaves
// the header as it was when the place is unchanged, equals the other side, is declined by the
// user, or the database refuses.
bool TOsbMovForm::ChangePlace(bool source, double placeNo, const QString& text, bool asked)
{
    const QString& field = source ? FSides.FrField : FSides.ToField;
    const double old = Header().FieldByName(field).AsFloat();
    const double from = Header().FieldByName(FSides.FrField).AsFloat();
    if (placeNo == old)
        return false;
    if (placeNo == Header().FieldByName(source ? FSides.ToField : FSides.FrField).AsFloat()) {
        ShowWarning(FSides.SameMessage);
        return false;
    }
    // Without lines there is nothing to agree to or to move, and the change goes straight to the
    // header.
    const bool hasLines = HasLines();
    if (hasLines && !asked && !AskYesNo(source ? FSides.FrQuestion : FSides.ToQuestion))
        return false;
    if (hasLines && !Guarded([&] {
            TDatabase* db = OsfsDM()->Database();
            const bool rooms = FSides.Place == TMovePlace::Room;
            // Four cases from two choices, side and kind of place. Changing place 2 between stores
            // also needs store 1, read before anything is altered; the other three work with the
            // old and the new place alone.
            if (source && rooms)
                ChangeMoveSourceRoom(db, Key(), old, placeNo);
            else if (source)
                ChangeMoveSourceStore(db, Key(), old, placeNo);
            else if (rooms)
                ChangeMoveDestinationRoom(db, Key(), old, placeNo);
            else
                ChangeMoveDestinationStore(db, Key(), from, old, placeNo);
            return true;
        }))
        return false;
    // Set only after the lines have moved: a database error above returns earlier, and header and
    // lines still name the same place. The refresh comes next, because both grids select their
    // lines by the header's places. The temporary Latin-1 text lives until the call ends.
    SetHeader(field.toLatin1().constData(), placeNo);
    (source ? FrDivE : ToDivE)->setText(text);
    RefreshLines();
    StoreLineChange(hasLines);
    return true;
}

bool TOsbMovForm::WarnLinesWithoutLot()
{
    // Counted in the database for the whole document, not from the grids. Each side has its own
    // warning, so both may appear one after the other.
    const TMoveLotGaps gaps = MoveLinesWithoutLot(OsfsDM()->Database(), Key());
    if (gaps.Leaving > 0)
        ShowWarning(FSides.LeavingWithoutLot);
    if (gaps.Arriving > 0)
        ShowWarning(FSides.ArrivingWithoutLot);
    return gaps.Leaving == 0 && gaps.Arriving == 0;
}

bool TOsbMovForm::BeforeOk()
{
    // A warning only: the document is stored with lines still without lot.
    WarnLinesWithoutLot();
    // With fields missing it returns true on purpose, so the user gets the base's message about
    // them and not one about equal places, which two empty places would also cause.
    if (!RequiredFilled())
        return true; // the base reports the missing fields
    return PlacesDiffer();
}

// --- the line ------------------------------------------------------------------------------------

TOsfMovForm::TOsfMovForm(const TDefaults& defaults)
    : TOsfLineForm(QStringLiteral("OsfMovForm"), QStringLiteral("Перемещение со склада на склад"),
                   QString(), 1182),
      FDefaults(defaults)
{
    auto* layout = new QVBoxLayout(this);
    QFormLayout* top = AddTopRows(layout, false);
    StfE = AddPickRow(top, this, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    // Filled by picking, not by typing, as the two lot edits are, so that the text comes from a
    // chosen record.
    StfE->setReadOnly(true);
    FMaterialOnlyWithoutLot = false;
    auto* sides = new QHBoxLayout;
    layout->addLayout(sides);
    auto* from = new QGroupBox(QStringLiteral("Откуда "), this);
    auto* ff = new QFormLayout(from);
    FrDivE = NewNameEdit(from, "FrDivE");
    ff->addRow(QStringLiteral("Склад 1:"), FrDivE);
    ParE = AddPickRow(ff, from, QStringLiteral("Из партии:"), "ParE", "ParBtn",
                      QStringLiteral("Выбор партии материала"), &ParBtn);
    ParE->setReadOnly(true);
    sides->addWidget(from);
    auto* to = new QGroupBox(QStringLiteral("Куда "), this);
    auto* tf = new QFormLayout(to);
    ToDivE = NewNameEdit(to, "ToDivE");
    tf->addRow(QStringLiteral("Склад 2:"), ToDivE);
    ParToE = AddPickRow(tf, to, QStringLiteral("В партию:"), "ParToE", "ParToBtn",
                        QStringLiteral("Выбор партии материала"), &ParToBtn);
    ParToE->setReadOnly(true);
    sides->addWidget(to);
    layout->addWidget(AddPacking(QStringLiteral("Всего:"), "QtyE",
                                 QStringLiteral("Пересчитать количество всего")));
    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    AddPriceRow(bottom, this, QStringLiteral("Цена без НДС:"), PrcE, CurCB);
    PmtCB = AddLinePaymentRow(bottom, this);
    connect(ParToBtn, &QPushButton::clicked, this, [this] { ParToBtnClick(); });
    FinishForm(layout);
    UnderlineCaptions({FrDivE, ToDivE, ParE, ParToE});
}

void TOsfMovForm::ShowOwnNames()
{
    TQuery& q = Q();
    ToDivE->setText(
        StockNames::DivisionName(q.FieldByName(QStringLiteral("OSF_DIV_NO_TO")).AsFloat()));
    const double par = q.FieldByName(QStringLiteral("OSF_PAR_NO_TO")).AsFloat();
    // Shown through an integer, since a double printed by default has six significant digits: lot
    // 1234567 would read "1.23457e+06". A lot of 0 means none and leaves the edit empty, which
    // Validate then reports.
    ParToE->setText(par != 0 ? QString::number(qint64(par)) : QString());
    FitSidesWhole(FrDivE, ToDivE);
}

// The stores, document and payment form come from the header's copy in FDefaults, the date,
// material and currency from the shared stock state, which InsertLine has prepared. Lots and
// quantity are left to the user.
void TOsfMovForm::ApplyNewDefaults()
{
    const TStockState& st = StockState();
    SetFields({{"OSF_DATE", NewLineDate(st.Context.DocDate)},
               {"OSF_OSB_NO", FDefaults.OsbNo},
               {"OSF_WAR_NO", FDefaults.FrDivNo},
               {"OSF_DIV_NO_TO", FDefaults.ToDivNo},
               {"OSF_STF_NO", st.Context.PresetStfNo},
               {"OSF_PMT_NO", FDefaults.PmtNo},
               {"OSF_STF_CUR_NO", st.Options.CalcCurNo}});
}

void TOsfMovForm::FirstShown()
{
    // The leaving half carries the quantity as a negative receipt.
    const double deb = Q().FieldByName(QStringLiteral("OSF_STF_DEB")).AsFloat();
    // A stored -7.5 is shown as "7.500". Validate turns the sign back, so the user works with
    // positive numbers.
    QtyE->setText(deb != 0 ? Quantity(-deb) : QString());
}

void TOsfMovForm::StfBtnClick()
{
    // The lot in store 2 was chosen for the former material and cannot serve another, so it is
    // cleared and has to be picked again.
    Q().FieldByName(QStringLiteral("OSF_PAR_NO_TO")).SetValue(0);
    PickMaterial();
}

// Picks the receiving lot for the line's material in store 2. The typed values are stored first,
// since the material and store are read from the fields.
bool TOsfMovForm::ParToBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    const double price = EditNumber(PrcE);
    // A lot made inside the picker starts at the line's price and currency.
    TStockLineDefaults& d = StockState().LineDefaults;
    d.Prc = price;
    d.CurNo = ComboKey(CurCB);
    TLotPick lot;
    const bool chosen = PickStoreLot({q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                                      q.FieldByName(QStringLiteral("OSF_DIV_NO_TO")).AsFloat(), 0},
                                     lot);
    // The defaults are shared by the whole stock module, so the price is taken back at once,
    // before the result is looked at; left in place it could reach a lot made elsewhere.
    d.Prc = 0;
    if (!chosen)
        return false;
    // Both halves of a move share one price, so the lot must agree in price and currency. A line
    // at 10.00 and a lot at 12.00 lead to the warning, and the line keeps its former lot.
    if (!MoveLotPriceMatches(price, ComboKey(CurCB), lot.Prc, lot.CurNo)) {
        ShowWarning(PriceMismatch);
        return false;
    }
    // Lot and store are written together, so the line's destination is the store that the chosen
    // lot belongs to.
    q.FieldByName(QStringLiteral("OSF_PAR_NO_TO")).SetValue(lot.ParNo);
    q.FieldByName(QStringLiteral("OSF_DIV_NO_TO")).SetValue(lot.DivNo);
    ShowNames();
    SetChanged(true);
    return true;
}

void TOsfMovForm::TakeQuantity(double quantity)
{
    QtyE->setText(Quantity(quantity));
    // Text set by the program does not raise QLineEdit's textEdited signal, so the follow-up to an
    // edit is called by hand.
    QuantityEdited();
}

bool TOsfMovForm::Validate()
{
    // The packing goes first because it can still change the total, then the edits are stored, and
    // only then are the fields checked.
    if (!CalcQuantity())
        return false;
    Binder().Store();
    // The price is stored here too because it can be edited in this window, unlike in the room
    // move, where it comes from the lot.
    if (!StoreNumberFields(
            Q(), {{UpaE, "OSF_UPA"}, {FasE, "OSF_FAS"}, {FalE, "OSF_FAL"}, {PrcE, "OSF_STF_PRC"}}))
        return false;
    TQuery& q = Q();
    const QString qtyText = QtyE->text().trimmed();
    if (q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() || StfE->text().trimmed().isEmpty() ||
        FrDivE->text().trimmed().isEmpty() || ToDivE->text().trimmed().isEmpty() ||
        ParE->text().trimmed().isEmpty() || ParToE->text().trimmed().isEmpty() ||
        PmtCB->currentText().isEmpty() || qtyText.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    const std::optional<double> moved = TextToFloat(qtyText);
    if (!moved || *moved <= 0) {
        ShowWarning(QStringLiteral("Количество должно быть положительным числом."));
        return false;
    }
    // The line leaves store 1 as a negative receipt: 5 typed is stored as -5, and the partner
    // written afterwards by the header window carries the positive quantity. The record is
    // complete before the last check, on the former and the new date, decides whether it may be
    // stored.
    q.FieldByName(QStringLiteral("OSF_STF_DEB")).SetValue(-*moved);
    return LineDatesWritable(FStoredDate, q.FieldByName(QStringLiteral("OSF_DATE")).AsDate());
}

// Ties the document type to its window; TOsbMovForm is made here without arguments and so relies
// on its default place.
void RegisterStoreMove()
{
    RegisterStockDocEditor(StockDocType::Move,
                           QStringLiteral("Накладная перемещения СО СКЛАДА НА СКЛАД"),
                           EditorOf<TOsbMovForm>());
}
