/*
 * Lets the user edit a receipt order: a header window with the receiver, supplier and totals, and
 * a line window for one received material. Lines are rows of ORDSTF tied to the document by
 * OSF_OSB_NO, and OSF_PAR_NO holds the lot, with 0 meaning none. Distribution gives lots to the
 * lines that have 0, detaching sets 0 again, and BeforeOk refuses a document in which such a line
 * remains. Changing the store chains these steps: move the lines, detach them, distribute them
 * anew. The header window passes starting values to a new line partly through TDefaults and partly
 * through the shared StockState, so FillLinePresets has to run before the line window applies its
 * defaults.
 */
#include "warehouse/documents/OsbInp.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsbInpPrint.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockRoutines.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Put from two places, the store button and ChangeStore; the asked argument of ChangeStore keeps
// the user from seeing it twice.
const QString StoreChangeQuestion =
    QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы БУДУТ "
                   "ПРИКРЕПЛЕНЫ К ДРУГОМУ СКЛАДУ и ЗАНОВО РАЗНЕСЕНЫ ПО ПАРТИЯМ. Продолжить "
                   "операцию?");


const QString UnboundMessage = QStringLiteral(
    "Обнаружены записи, не привязанные к партиям. Привязка приходных записей к партиям "
    "обязательна. Используйте функцию \"Разнести по партиям автоматически\" или укажите партию "
    "для каждой записи вручную.");

QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// --- the header
// -------------------------------------------------------------------------------------

TOsbInpForm::TOsbInpForm() : TOsbBaseForm(QStringLiteral("INP"), QStringLiteral("OSF_STF_DEB"))
{
    setObjectName(QStringLiteral("OsbInpForm"));
    setWindowTitle(QStringLiteral("Приходный ордер"));
    auto* receiver = new QGroupBox(QStringLiteral("Получатель "), this);
    auto* rf = new QFormLayout(receiver);
    // AddPickRow returns the edit and hands the button back through its last argument, so the rows
    // must be built before the buttons are connected further down.
    ToOrgE = AddPickRow(rf, receiver, QStringLiteral("Организация:"), "ToOrgE", "ToOrgBtn",
                        QStringLiteral("Выбор организации"), &ToOrgBtn);
    PodE = AddPickRow(rf, receiver, QStringLiteral("Подразделение:"), "PodE", "PodBtn",
                      QStringLiteral("Выбор организации"), &PodBtn);
    DivE = AddPickRow(rf, receiver, QStringLiteral("Склад:"), "DivE", "DivBtn",
                      QStringLiteral("Выбор склада"), &DivBtn);
    DivNoL = AddKeyBeside(rf, receiver, "DivNoL");
    ToPerE = AddPickRow(rf, receiver, QStringLiteral("Принял:"), "ToPerE", "ToPerBtn",
                        QStringLiteral("Выбор специалиста"), &ToPerBtn);
    HeaderLayout()->addWidget(receiver);
    auto* supplier = new QGroupBox(QStringLiteral("Поставщик "), this);
    auto* sf = new QFormLayout(supplier);
    FrOrgE = AddPickRow(sf, supplier, QStringLiteral("Наименование:"), "FrOrgE", "FrOrgBtn",
                        QStringLiteral("Выбор организации"), &FrOrgBtn);
    SoproE = new QLineEdit(supplier);
    SoproE->setObjectName(QStringLiteral("SoproE"));
    SoproE->setMaxLength(128);
    sf->addRow(QStringLiteral("Док. сопроводит.:"), SoproE);
    PlateE = new QLineEdit(supplier);
    PlateE->setObjectName(QStringLiteral("PlateE"));
    PlateE->setMaxLength(128);
    sf->addRow(QStringLiteral("Док. платежный:"), PlateE);
    FrPerE = AddPickRow(sf, supplier, QStringLiteral("Сдал:"), "FrPerE", "FrPerBtn",
                        QStringLiteral("Выбор специалиста"), &FrPerBtn);
    HeaderLayout()->addWidget(supplier);
    auto* sums = new QHBoxLayout;
    sums->addWidget(new QLabel(QStringLiteral("НДС:"), this));
    NdsE = new QLineEdit(this);
    NdsE->setObjectName(QStringLiteral("NdsE"));
    sums->addWidget(NdsE);
    sums->addWidget(new QLabel(QStringLiteral("%   Итого:"), this));
    TotalE = new QLineEdit(this);
    TotalE->setObjectName(QStringLiteral("TotalE"));
    // Read-only because the value is calculated: WriteTotals puts the text here, and the edit is
    // not bound to a header field.
    TotalE->setReadOnly(true);
    sums->addWidget(TotalE);
    sums->addWidget(new QLabel(QStringLiteral("Субсчет:"), this));
    SubAccE = new QLineEdit(this);
    SubAccE->setObjectName(QStringLiteral("SubAccE"));
    SubAccE->setMaxLength(12);
    sums->addWidget(SubAccE);
    DistributeBtn = new QPushButton(QStringLiteral("&Разнести по партиям"), this);
    DistributeBtn->setObjectName(QStringLiteral("DistributeBtn"));
    DistributeBtn->setToolTip(QStringLiteral("Разнести приход по партиям автоматически"));
    sums->addWidget(DistributeBtn);
    HeaderLayout()->addLayout(sums);
    // What RequiredFilled asks for.
    UnderlineCaptions({NumberE, DateE, ToOrgE, DivE, PmtCB, ToPerE});
    LinePanel->setTitle(QStringLiteral("Приход материалов"));

    // These entries are added to the base window's line menu. Distribution can be started from
    // here as well as from DistributeBtn, and both end in the same method.
    LineMenu->addSeparator();
    connect(LineMenu->addAction(QStringLiteral("&Разнести по партиям автоматически")),
            &QAction::triggered, this, [this] { DistributeLines(); });
    connect(LineMenu->addAction(QStringLiteral("&Открепить от партий все записи")),
            &QAction::triggered, this, [this] { DetachLines(); });
    connect(LineMenu->addAction(QStringLiteral("Заполнить склад по номеру партии")),
            &QAction::triggered, this, [this] { StoreFromLots(); });
    connect(LineMenu->addAction(QStringLiteral("Выделить все")), &QAction::triggered, this,
            [this] { SelectAllRows(Lines(), LinesGrid); });
    connect(DistributeBtn, &QPushButton::clicked, this, [this] { DistributeLines(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { BuildPrint().ShowPreview(this); });

    // Just these four edits of the class are bound to header fields. The organizations, store and
    // persons show names while the header keeps their keys, so pick buttons write them and
    // ShowHeaderNames displays them.
    TQuery* h = &Header();
    Binder()
        .Bind(SoproE, h, QStringLiteral("OSB_DOC_SOPRO"))
        .Bind(PlateE, h, QStringLiteral("OSB_DOC_PLATE"))
        .Bind(NdsE, h, QStringLiteral("OSB_NDS"))
        .Bind(SubAccE, h, QStringLiteral("OSB_SUBACC"));
    connect(ToOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(ToOrgE, "OSB_TO_ORG_NO"); });
    connect(PodBtn, &QPushButton::clicked, this, [this] { PickHeaderOrg(PodE, "OSB_TO_POD_NO"); });
    connect(FrOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(FrOrgE, "OSB_FR_ORG_NO"); });
    // A person is stored as a number and a name together, unlike an organization, whose name is
    // looked up by its number at each display.
    connect(ToPerBtn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(ToPerE, "OSB_TO_PER_NO", "OSB_TO_PER_NAME"); });
    connect(FrPerBtn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(FrPerE, "OSB_FR_PER_NO", "OSB_FR_PER_NAME"); });
    // With lines the user agrees first that they move (and are distributed again), then picks.
    connect(DivBtn, &QPushButton::clicked, this, [this] {
        // The first argument tells whether there are lines to move. Active is tested first, so
        // IsEmpty is not asked of a closed query.
        AskAndChangeStore(Lines().Active() && !Lines().IsEmpty(), StoreChangeQuestion);
    });
}

void TOsbInpForm::ApplyTypeDefaults()
{
    // The organization, department, store and VAT rate of a new document come from the stock
    // options; the subaccount is a fixed starting value that the user can overwrite in SubAccE.
    const TStockOptions& o = StockState().Options;
    TQuery& h = Header();
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    set("OSB_SUBACC", QStringLiteral("60.1"));
    set("OSB_TO_ORG_NO", o.NakOrgNo);
    set("OSB_TO_POD_NO", o.NakPodNo);
    set("OSB_TO_DIV_NO", o.NakDivNo);
    set("OSB_NDS", o.NakNds);
    // The user is proposed as the receiver, with the name cut to 30 characters. If the user has no
    // person (0), the name is set to null, ToPerE shows nothing, and RequiredFilled refuses the
    // document until a name is there.
    const double per = MainState().UserPerNo;
    set("OSB_TO_PER_NO", per);
    set("OSB_TO_PER_NAME", per != 0 ? QVariant(StockNames::PersonName(per).left(30)) : QVariant());
}

void TOsbInpForm::ShowHeaderNames()
{
    ToOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_ORG_NO")));
    PodE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_POD_NO")));
    FrOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_FR_ORG_NO")));
    const double div = HeaderNumber("OSB_TO_DIV_NO");
    DivE->setText(StockNames::DivisionName(div));
    // The key is held as a double; going through qint64 prints 15 as "15", with no decimals or
    // exponent. No store gives an empty label instead of "0".
    DivNoL->setText(div != 0 ? QString::number(qint64(div)) : QString());
    ToPerE->setText(Header().FieldByName(QStringLiteral("OSB_TO_PER_NAME")).AsString());
    FrPerE->setText(Header().FieldByName(QStringLiteral("OSB_FR_PER_NAME")).AsString());
}

bool TOsbInpForm::RequiredFilled()
{
    // Moves what is typed in the bound controls into the header before the checks read it. The
    // checks cover the same six fields that the constructor underlines, so a new required field
    // has to be added in both places. The receiver is judged by the name shown, the organization
    // and store by their keys.
    Binder().Store();
    return !NumberE->text().trimmed().isEmpty() && DocDate().isValid() &&
           HeaderNumber("OSB_TO_ORG_NO") != 0 && HeaderNumber("OSB_TO_DIV_NO") != 0 &&
           ComboKey(PmtCB) != 0 && !ToPerE->text().trimmed().isEmpty();
}

QString TOsbInpForm::RequiredMessage() const
{
    return QStringLiteral("Введите все обязательные поля. Для отказа от ввода нажмите \"Отмена\"");
}

void TOsbInpForm::FillLinePresets()
{
    // This state is shared with the line window: ApplyNewDefaults there takes the document date
    // and the VAT preset from it.
    TStockState& st = StockState();
    st.Context.DocDate = DocDate();
    st.LineDefaults.CurrentStore = HeaderNumber("OSB_TO_DIV_NO");
    // If the text gives no number, the preset keeps the value it had before; "20" makes 20 the
    // rate proposed for the next new line.
    const std::optional<double> nds = TextToFloat(NdsE->text().trimmed());
    if (nds)
        st.LineDefaults.LineNdsPreset = *nds;
}

TEditorFactory TOsbInpForm::LineEditor()
{
    // The header values are copied into d, and the factory captures d by value, so it can run
    // later without touching this window. It keeps the values of this moment: after a change of
    // store, payment type or subaccount a new factory is needed.
    TOsfInpForm::TDefaults d;
    d.OsbNo = Key();
    d.DivNo = HeaderNumber("OSB_TO_DIV_NO");
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    d.SubAcc = SubAccE->text();
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfInpForm(d)); };
}

QString TOsbInpForm::LinesSql() const
{
    // %MOVE% and %ORDER% are placeholders that must be replaced before the text is run as SQL. The
    // left joins keep a line in the list even when its material, unit, currency or store is not
    // found. BeforeOk and DistributeLines read OSF_PAR_NO, OSF_DATE, the price and the keys from
    // this result by name, so those columns must stay even if the grid does not show them.
    return QStringLiteral(
        "select OSF_NO, OSF_DATE, STUFF_NAME, OSF_PAR_NO, OSF_WAR_NO, OSF_UPA, OSF_FAS, OSF_FAL, "
        "OSF_STF_DEB, UNIT_DENOTE, OSF_STF_PRC, OSF_STF_SUM, OSF_STF_NDS, OSF_STF_SUMNDS, "
        "OSF_STF_TOTALSUM, CUR_DENOTE, STUFF_NO, STUFF_CODE, OSF_STF_NO, OSF_STF_CUR_NO, "
        "OSF_FAS_NO, OSF_PMT_NO, UNIT_NO, UNIT_CODE, DIV_CODE\n"
        "from ORDSTF\n"
        "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
        "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
        "left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
        "left join DIVISIONS on (DIV_NO = OSF_WAR_NO)\n"
        "where (OSF_OSB_NO = :OsbNo)%MOVE%\n"
        "order by %ORDER%");
}

QString TOsbInpForm::LinesCaption() const
{
    return QStringLiteral("Приход материалов - ");
}

QList<QPair<QString, QString>> TOsbInpForm::LineColumns() const
{
    // The lot columns shared with other line lists come first; each field named here must also be
    // selected in LinesSql.
    return LotLineColumns() +
           QList<QPair<QString, QString>>{
               {QStringLiteral("OSF_STF_DEB"), QStringLiteral("Приход")},
               {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед")},
               {QStringLiteral("OSF_STF_PRC"), QStringLiteral("Цена ед.")},
               {QStringLiteral("OSF_STF_SUM"), QStringLiteral("Без НДС")},
               {QStringLiteral("OSF_STF_NDS"), QStringLiteral("НДС%")},
               {QStringLiteral("OSF_STF_SUMNDS"), QStringLiteral("НДС")},
               {QStringLiteral("OSF_STF_TOTALSUM"), QStringLiteral("Всего с НДС")},
               {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
               {QStringLiteral("STUFF_NO"), QStringLiteral("ID")},
               {QStringLiteral("STUFF_CODE"), QStringLiteral("Код")}};
}

TOsbBaseForm::TMoveHalf TOsbInpForm::MoveHalf()
{
    // In a transfer this document is the receiving half, so the store that belongs to it is the
    // "to" store of the header.
    return {QStringLiteral("Накладная перемещения - часть \"ПРИХОД\""), "OSB_TO_DIV_NO", DivBtn};
}

void TOsbInpForm::LockHeaderControls()
{
    // The list holds controls created by this class. The line menu is not touched here, which is
    // why DistributeLines and DetachLines test Locked themselves.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ToOrgBtn, PodBtn, DivBtn, ToPerBtn, FrOrgBtn, SoproE,
                                         PlateE, FrPerBtn, NdsE, SubAccE, DistributeBtn})
        w->setEnabled(false);
}

void TOsbInpForm::WriteTotals(const TStockDocTotals& totals)
{
    TOsbBaseForm::WriteTotals(totals);
    TotalE->setText(Money(totals.Total));
}

bool TOsbInpForm::DeleteQuestion()
{
    // Any answer other than Ok counts as a refusal.
    return Dialogs().Question(GetMes(1152), QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TOsbInpForm::BeforeOk()
{
    // The last line in grid order that has no lot.
    TQuery& lines = Lines();
    double unbound = 0;
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0)
            unbound = lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    if (unbound == 0)
        return true;
    ShowWarning(UnboundMessage);
    // The loop has run the cursor to the end, so it is put back on the line that the user has to
    // complete.
    lines.Locate(QStringLiteral("OSF_NO"), unbound);
    return false;
}

bool TOsbInpForm::DistributeLines()
{
    // Needed although LockHeaderControls disables the button, since the menu entry leads here too.
    if (Locked())
        return false;
    // Everything is selected first, so an empty selection afterwards means there are no lines and
    // the question is not worth asking. The selection does not decide what is distributed; the
    // loop below goes through all lines.
    SelectAllRows(Lines(), LinesGrid);
    if (!HasSelectedRows(LinesGrid))
        return false;
    if (!AskYesNo(QStringLiteral("Разнести приход материалов ПО ПАРТИЯМ склада <%1> ?")
                      .arg(DivE->text())))
        return false;
    struct TLine
    {
        double OsfNo, Prc, CurNo, StfNo;
        QDate Date;
    };
    // The values are copied out first, so the pass over the query is finished before any lot is
    // looked up or made. Lines that already have a lot are left out and keep it.
    QList<TLine> open;
    TQuery& lines = Lines();
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0)
            open << TLine{lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_DATE")).AsDate()};
    TDatabase* db = OsfsDM()->Database();
    for (const TLine& l : open) {
        bool made = false;
        // Payment type and store come from the header, the rest from the line. Nothing in this
        // method writes OSF_PAR_NO; the call receives the line's key, and RefreshLines below reads
        // the rows again.
        const double lot =
            FindOrCreateReceiptLot(db, l.Date, HeaderNumber("OSB_PMT_NO"), l.CurNo, l.Prc, l.StfNo,
                                   HeaderNumber("OSB_TO_DIV_NO"), l.OsfNo, &made);
        // A lot made for the document's line: a Cancel of the new document removes it.
        if (made)
            NoteLotMade(Key(), lot);
    }
    // Reached after the user's consent even if no line lacked a lot; the document then still
    // counts as changed.
    SetChanged(true);
    RefreshLines();
    StoreLineChange();
    return true;
}

bool TOsbInpForm::DetachLines()
{
    if (Locked())
        return false;
    // Unlike distribution, this works on the selected rows alone, so a caller that wants the whole
    // document selects all rows first. The helper puts the question and reports whether the work
    // was done.
    const bool ran = ForEachSelectedRow(
        Lines(), LinesGrid, QStringLiteral("OSF_NO"),
        QStringLiteral("Открепить приход материалов от партий?"), [](const TField& key) {
            // Sets the 0 that BeforeOk and DistributeLines look for. The PARTY row of the lot
            // stays as it is.
            ExecSqlText(QStringLiteral("update ORDSTF set OSF_PAR_NO = 0 where OSF_NO = :OsfNo"),
                        {{QStringLiteral("OsfNo"), key.AsFloat()}});
        });
    if (ran) {
        SetChanged(true);
        RefreshLines();
        StoreLineChange();
    }
    return ran;
}

void TOsbInpForm::ChangeStore(double divNo, const QString& name, bool asked)
{
    // Worked out before anything is written: a refusal leaves the header and the lines with the
    // old store.
    const bool hasLines = Lines().Active() && !Lines().IsEmpty();
    if (hasLines && !asked && !AskYesNo(StoreChangeQuestion))
        return;
    // The header must have the new store before DistributeLines runs, because that method takes
    // the store for the lots from here and the name for its question from DivE.
    SetHeader("OSB_TO_DIV_NO", divNo);
    DivE->setText(name);
    DivNoL->setText(QString::number(qint64(divNo)));
    if (!hasLines)
        return;
    // Moves the lines of the document in one statement, selected or not; RefreshLines then brings
    // the grid up to date before rows are selected in it.
    ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :DivNo where OSF_OSB_NO = :OsbNo"),
                {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("OsbNo"), Key()}});
    RefreshLines();
    StoreLineChange();
    // The order matters: DetachLines needs the selection, and DistributeLines passes over lines
    // that still have a lot, so without detaching they would stay in lots of the old store.
    SelectAllRows(Lines(), LinesGrid);
    DetachLines();
    DistributeLines();
}

// --- the line window
// ---------------------------------------------------------------------------------

TOsfInpForm::TOsfInpForm(const TDefaults& defaults)
    : TOsfLineForm(QStringLiteral("OsfInpForm"), QStringLiteral("Приход на склад"),
                   QStringLiteral("OSF_STF_DEB"), 1180),
      FDefaults(defaults)
{
    // The receipt picks a material and then a lot of it (or makes one).
    FMaterialOnlyWithoutLot = false;
    // The vertical layout shows the rows in the order they are added.
    auto* layout = new QVBoxLayout(this);
    AddTopRows(layout);
    layout->addWidget(AddMaterialBox(QStringLiteral("Получено: "), QStringLiteral("В партию:")));
    layout->addWidget(AddPacking(QStringLiteral("Всего:"), "DebE"));
    layout->addWidget(AddPrice(QStringLiteral("Цена за ед.:")));
    AddBottomRows(layout);
    FinishForm(layout);
    // The currency is the field that RequiredFilled here demands beyond CommonFilled.
    UnderlineCaptions({CurCB});
    CalcQuantityOnClick(DebE);
}

void TOsfInpForm::ApplyNewDefaults()
{
    const TStockState& st = StockState();
    // The key, store, payment type and subaccount come from the header as copied by LineEditor;
    // the date and VAT rate come from what FillLinePresets left in the shared state. The quantity
    // starts at 1, and an empty subaccount is stored as null instead of an empty string.
    SetFields({{"OSF_DATE", NewLineDate(st.Context.DocDate)},
               {"OSF_OSB_NO", FDefaults.OsbNo},
               {"OSF_WAR_NO", FDefaults.DivNo},
               {"OSF_PMT_NO", FDefaults.PmtNo},
               {"OSF_STF_CUR_NO", st.Options.CalcCurNo},
               {"OSF_STF_NO", st.Context.PresetStfNo},
               {"OSF_STF_DEB", 1},
               {"OSF_STF_NDS", st.LineDefaults.LineNdsPreset},
               {"OSF_SUBACC",
                FDefaults.SubAcc.isEmpty() ? QVariant() : QVariant(FDefaults.SubAcc)}});
}

void TOsfInpForm::FirstShown()
{
    // Tag is 1 for a new line. The focus goes to the material, so that the first key reaches the
    // filter; an existing line opens without it.
    if (Tag == 1) {
        StfE->installEventFilter(this);
        StfE->setFocus();
    }
}

bool TOsfInpForm::eventFilter(QObject* watched, QEvent* event)
{
    // On a new line the first key typed on the material opens the material picker with it.
    if (watched == StfE && event->type() == QEvent::KeyPress && Tag == 1) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Tab, Enter and the arrows carry no text or a control character and go on to the base
        // class, so moving between fields still works.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            PickMaterial(text);
            // The key is consumed: the picker already received the character, and it must not be
            // typed into StfE as well.
            return true;
        }
    }
    return TOsfLineForm::eventFilter(watched, event);
}

bool TOsfInpForm::RequiredFilled()
{
    // This window shows its own warning, whereas the header window supplies its text through
    // RequiredMessage.
    if (!CommonFilled() || ComboKey(CurCB) == 0) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}

void TOsfInpForm::AfterOk()
{
    // The lot's date of last receipt, stored with the line.
    TQuery& q = Q();
    const double lot = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    // A line without a lot has no PARTY row to update.
    if (lot == 0)
        return;
    const QDate date = q.FieldByName(QStringLiteral("OSF_DATE")).AsDate();
    // Noted for the document: a Cancel of the new document puts the lot's date back.
    NoteLotDate(q.Database(), q.FieldByName(QStringLiteral("OSF_OSB_NO")).AsFloat(), lot, date);
    // Runs after NoteLotDate, so that the note is taken while PARTY still holds the earlier date.
    ExecSqlText(QStringLiteral("update PARTY set PAR_DATE_L = :DateL where PAR_NO = :ParNo"),
                {{QStringLiteral("DateL"), date}, {QStringLiteral("ParNo"), lot}});
}

TReportDocument TOsbInpForm::BuildPrint()
{
    // Brings typed but not yet stored values into the header, as the print takes some data from
    // the controls and the sums from header fields.
    Binder().Store();
    TReceiptPrintHeader p;
    p.OsbNo = Key();
    p.Number = NumberE->text();
    p.Date = DocDate();
    p.OrgName = ToOrgE->text();
    p.PodName = PodE->text();
    p.StoreName = DivE->text();
    p.SupplierName = FrOrgE->text();
    p.SubAcc = SubAccE->text();
    p.DocSopro = SoproE->text();
    p.DocPlate = PlateE->text();
    p.ToPerName = ToPerE->text();
    p.FrPerName = FrPerE->text();
    p.Okpo = StockState().Options.Okpo;
    p.Sum = HeaderNumber("OSB_SUM");
    p.SumNds = HeaderNumber("OSB_SUM_NDS");
    p.SumTot = HeaderNumber("OSB_SUM_TOT");
    // Passes on the order of the lines in the grid.
    p.GridKeys = GridKeys();
    return BuildReceiptPrint(OsfsDM()->Database(), p);
}

void RegisterReceiptOrder()
{
    // Ties the receipt type to the header window. The line window is not registered; it is created
    // through LineEditor.
    RegisterStockDocEditor(StockDocType::Receipt, QStringLiteral("Приходный ордер"),
                           EditorOf<TOsbInpForm>());
}
