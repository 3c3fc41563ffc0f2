#include "warehouse/documents/OsbBase.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryWhole.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

TOsbBaseForm::TOsbBaseForm(const QString& type, const QString& quantityColumn)
    : FType(type), FQuantityColumn(quantityColumn)
{
    TOsfsDM* dm = EnsureOsfsDM(nullptr);
    FLines = std::make_unique<TQuery>(dm->Database());
    // A document's lines are read by one run of their statement at each refresh (a line stored
    // refreshes them), the line kept found among them: no page of them costs a plan of its own.
    SetReadWhole(*FLines, true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* common = new QFormLayout;
    top->addLayout(common);
    NumberE = new QLineEdit(this);
    NumberE->setObjectName(QStringLiteral("NumberE"));
    NumberE->setMaxLength(20);
    common->addRow(QStringLiteral("Номер:"), NumberE);
    auto* dateRow = new QHBoxLayout;
    DateE = new QLineEdit(this);
    DateE->setObjectName(QStringLiteral("DateE"));
    DateE->setReadOnly(true);
    // The whole date stays readable however wide the header's other rows grow.
    DateE->setMinimumWidth(DateE->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                           DateE->textMargins().left() + DateE->textMargins().right() + 12);
    DateBtn = new QPushButton(QStringLiteral("..."), this);
    DateBtn->setObjectName(QStringLiteral("DateBtn"));
    DateBtn->setFixedWidth(DateBtn->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    DateBtn->setToolTip(QStringLiteral("Календарь"));
    dateRow->addWidget(DateE);
    dateRow->addWidget(DateBtn);
    common->addRow(QStringLiteral("Дата:"), dateRow);
    IdE = new QLineEdit(this);
    IdE->setObjectName(QStringLiteral("IdE"));
    IdE->setReadOnly(true);
    common->addRow(QStringLiteral("ID:"), IdE);
    PmtCB = new QComboBox(this);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));
    common->addRow(QStringLiteral("ФО:"), PmtCB);
    CurCB = new QComboBox(this);
    CurCB->setObjectName(QStringLiteral("CurCB"));
    CurCB->setEnabled(false);
    common->addRow(QStringLiteral("Валюта:"), CurCB);
    auto* grounds = new QGroupBox(QStringLiteral("Основание "), this);
    auto* groundsLayout = new QVBoxLayout(grounds);
    NotesE = new QPlainTextEdit(grounds);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(50);
    groundsLayout->addWidget(NotesE);
    common->addRow(grounds);
    // The common fields are short (a number holds 20 characters): their column leaves the width to
    // the names of the document's parties.
    const int fieldWidth = NumberE->fontMetrics().horizontalAdvance(QString(20, u'0')) + 24;
    for (QWidget* w : std::initializer_list<QWidget*>{NumberE, IdE, PmtCB, CurCB})
        w->setMaximumWidth(fieldWidth);
    FHeaderLayout = new QVBoxLayout;
    top->addLayout(FHeaderLayout, 1);

    LinePanel = new QGroupBox(this);
    LinePanel->setObjectName(QStringLiteral("LinePanel"));
    auto* lineLayout = new QVBoxLayout(LinePanel);
    LinesGrid = new QTableView(LinePanel);
    LinesGrid->setObjectName(QStringLiteral("LinesGrid"));
    LinesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    LinesGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LinesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LinesGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FLinesModel = new TQueryModel(FLines.get(), this);
    FLinesModel->AttachView(LinesGrid);
    lineLayout->addWidget(LinesGrid, 1);
    auto* lineButtons = new QHBoxLayout;
    InsBtn = new QPushButton(QStringLiteral("Добавить..."), LinePanel);
    InsBtn->setObjectName(QStringLiteral("InsBtn"));
    UpdBtn = new QPushButton(QStringLiteral("Изменить..."), LinePanel);
    UpdBtn->setObjectName(QStringLiteral("UpdBtn"));
    DelBtn = new QPushButton(QStringLiteral("Удалить..."), LinePanel);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    FindBtn = new QPushButton(QStringLiteral("Поиск данных"), LinePanel);
    FindBtn->setObjectName(QStringLiteral("FindBtn"));
    PrintBtn = new QPushButton(QStringLiteral("Печать..."), LinePanel);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    for (QPushButton* b : {InsBtn, UpdBtn, DelBtn, FindBtn, PrintBtn})
        lineButtons->addWidget(b);
    lineButtons->addStretch(1);
    lineLayout->addLayout(lineButtons);
    layout->addWidget(LinePanel, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    LineMenu = new QMenu(this);
    LineMenu->setObjectName(QStringLiteral("LineMenu"));
    auto addAction = [this](const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = LineMenu->addAction(text);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        LinesGrid->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addAction(QStringLiteral("&Вставить"), QKeySequence(Qt::Key_Insert), [this] { InsertLine(); });
    addAction(QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return), [this] { UpdateLine(); });
    addAction(QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete), [this] { DeleteLine(); });
    connect(LinesGrid, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& p) { LineMenu->popup(LinesGrid->viewport()->mapToGlobal(p)); });
    connect(LinesGrid, &QTableView::doubleClicked, this, [this] { UpdateLine(); });
    // A title orders by its column's position in the select: names repeated in the joined
    // tables (UNIT_DENOTE) or given to expressions order alike on both engines.
    connect(LinesGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < FLines->FieldCount()) {
            FSort = QString::number(section + 1);
            RefreshLines();
        }
    });
    connect(InsBtn, &QPushButton::clicked, this, [this] { InsertLine(); });
    connect(UpdBtn, &QPushButton::clicked, this, [this] { UpdateLine(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteLine(); });
    connect(FindBtn, &QPushButton::clicked, this, [this] { RefreshLines(); });
    connect(OKBtn, &QPushButton::clicked, this, &TOsbBaseForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TOsbBaseForm::CancelBtnClick);
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (PickDBEditDate(DateE, HasUserFunction(StockRights::NoBackdatedDocuments))) {
            SetHeader("OSB_DATE", ParseDateText(DateE->text()));
        }
    });

    TDatabase* db = dm->Database();
    FillCurrencyCombo(db, CurCB);
    FillPaymentCombo(db, PmtCB, HasUserFunction(StockRights::SeeHiddenPayment));
    TQuery* h = &Header();
    Binder()
        .Bind(NumberE, h, QStringLiteral("OSB_NUMBER"))
        .BindDate(DateE, h, QStringLiteral("OSB_DATE"))
        .Bind(IdE, h, QStringLiteral("OSB_NO"))
        .Bind(CurCB, h, QStringLiteral("OSB_CUR_NO"))
        .Bind(PmtCB, h, QStringLiteral("OSB_PMT_NO"))
        .Bind(NotesE, h, QStringLiteral("OSB_NOTES"));
    connect(PmtCB, &QComboBox::activated, this, [this] { ChangePaymentForm(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int height = screen->availableGeometry().height();
        resize(1200, height > 600 ? height * 9 / 10 : 600);
    }
}

TOsbBaseForm::~TOsbBaseForm()
{
    EndStoreHook();
}

TQuery& TOsbBaseForm::Header()
{
    return OsfsDM()->UdiOsbQuery();
}

double TOsbBaseForm::Key()
{
    return Header().FieldByName(QStringLiteral("OSB_NO")).AsFloat();
}

QDate TOsbBaseForm::DocDate()
{
    return Header().FieldByName(QStringLiteral("OSB_DATE")).AsDate();
}

double TOsbBaseForm::HeaderNumber(const char* field)
{
    return Header().FieldByName(QLatin1String(field)).AsFloat();
}

void TOsbBaseForm::SetHeader(const char* field, const QVariant& value)
{
    Header().FieldByName(QLatin1String(field)).SetValue(value);
    SetChanged(true);
}

bool TOsbBaseForm::PickHeaderOrg(QLineEdit* edit, const char* keyField)
{
    double key = HeaderNumber(keyField);
    QString name;
    if (!StockPickers().Org(key, name))
        return false;
    SetHeader(keyField, key);
    edit->setText(name);
    return true;
}

bool TOsbBaseForm::PickHeaderPerson(QLineEdit* edit, const char* keyField, const char* nameField)
{
    double key = HeaderNumber(keyField);
    QString name;
    if (!StockPickers().Person(key, name))
        return false;
    SetHeader(keyField, key);
    if (nameField) {
        name = name.left(30);
        SetHeader(nameField, name);
    }
    edit->setText(name);
    return true;
}

bool TOsbBaseForm::AskAndChangeStore(bool linesMove, const QString& question)
{
    if (linesMove && !AskYesNo(question))
        return false;
    double key = 0;
    QString name;
    if (StockPickers().Division(key, name))
        ChangeStore(key, name, linesMove);
    return true;
}

bool TOsbBaseForm::ReadyForLines()
{
    if (FLocked)
        return false;
    if (!RequiredFilled()) {
        ShowWarning(RequiredMessage());
        return false;
    }
    return true;
}

QList<QPair<QString, QString>> TOsbBaseForm::LotLineColumns()
{
    return {{QStringLiteral("OSF_DATE"), QStringLiteral("Дата")},
            {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
            {QStringLiteral("OSF_PAR_NO"), QStringLiteral("Партия")},
            {QStringLiteral("DIV_CODE"), QStringLiteral("Скл")},
            {QStringLiteral("OSF_UPA"), QStringLiteral("Уп")},
            {QStringLiteral("OSF_FAS"), QStringLiteral("Фас")},
            {QStringLiteral("OSF_FAL"), QStringLiteral("Об")}};
}

void TOsbBaseForm::ApplyCommonDefaults()
{
    const TStockState& st = StockState();
    TQuery& h = Header();
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    set("OSB_TYPE", FType);
    set("OSB_DATE", ServerNow().date());
    set("OSB_NUMBER", QString::number(h.FieldByName(QStringLiteral("OSB_NO")).AsLargeInt()));
    const double cur = st.Options.CalcCurNo;
    set("OSB_CUR_NO", cur);
    if (TLibDM* lib = LibDM()) {
        set("OSB_CUR_RATE", lib->GetCurByNo(nullptr, nullptr, cur));
        set("OSB_USD_RATE", lib->GetCurByNo(nullptr, nullptr, 101));
    }
    set("OSB_PMT_NO", st.Context.PresetPmtNo != 0 ? st.Context.PresetPmtNo : st.Options.PmtNo);
}

void TOsbBaseForm::ApplyLock()
{
    // A document of an earlier day is only viewed and printed by a holder of right 100083.
    FLocked = Tag == 2 && DocDate().isValid() && DocDate() < ServerNow().date() &&
              HasUserFunction(StockRights::NoBackdatedDocuments);
    if (!FLocked)
        return;
    for (QWidget* w : {static_cast<QWidget*>(NumberE), static_cast<QWidget*>(DateBtn),
                       static_cast<QWidget*>(PmtCB), static_cast<QWidget*>(NotesE),
                       static_cast<QWidget*>(InsBtn), static_cast<QWidget*>(UpdBtn),
                       static_cast<QWidget*>(DelBtn), static_cast<QWidget*>(OKBtn)})
        w->setEnabled(false);
    for (QAction* a : LinesGrid->actions())
        a->setEnabled(false);
    LinesGrid->setContextMenuPolicy(Qt::NoContextMenu);
    disconnect(LinesGrid, &QTableView::doubleClicked, this, nullptr);
    LockHeaderControls();
}

void TOsbBaseForm::showEvent(QShowEvent* event)
{
    if (FFirstShow) {
        FFirstShow = false;
        // Localised once the document type's constructor has named and built the window.
        LocalizeForm(this);
        // Shown again after a refused OK, a new document keeps what it holds.
        if (Tag == 1 && !EditorShownAgain(this)) {
            ApplyCommonDefaults();
            ApplyTypeDefaults();
        }
        if (StockState().StockDocMode == QLatin1String("MOV")) {
            const TMoveHalf half = MoveHalf();
            setWindowTitle(half.Caption);
            if (half.StoreBtn)
                half.StoreBtn->setEnabled(false);
        }
        ShowHeaderNames();
        KeepComboKey(PmtCB, HeaderNumber("OSB_PMT_NO"));
        StartCancelRepair();
        TEditorForm::showEvent(event);
        RefreshLines(StockState().FocusOsfNo);
        StockState().FocusOsfNo = 0;
        ApplyLock();
        // What the window set itself is no change of the user's: a new document with nothing
        // typed closes without a question.
        SetChanged(false);
        return;
    }
    TEditorForm::showEvent(event);
}

void TOsbBaseForm::RefreshLines(double locate)
{
    // The material takes the width the columns shown leave (the fields the grid hides behind them
    // count for nothing); kept from the first reading on, when the type's columns are known.
    if (!FLinesFitted) {
        KeepColumnFitted(LinesGrid, QStringLiteral("STUFF_NAME"), int(LineColumns().size()) - 1);
        FLinesFitted = true;
    }
    const double keep = locate != 0 ? locate
                        : FLines->Active() && !FLines->Eof() && FLines->RecNo() > 0
                            ? FLines->FieldByName(QStringLiteral("OSF_NO")).AsFloat()
                            : 0;
    FLines->Close();
    FLines->ClearParams();
    QString sql = LinesSql();
    const char* moveField =
        StockState().StockDocMode == QLatin1String("MOV") ? MoveHalf().StoreField : nullptr;
    const double moveStore = moveField ? HeaderNumber(moveField) : 0;
    if (moveStore != 0)
        sql.replace(QStringLiteral("%MOVE%"), QStringLiteral("  and (OSF_WAR_NO = :MoveStore)"));
    else
        sql.replace(QStringLiteral("%MOVE%"), QString());
    sql.replace(QStringLiteral("%ORDER%"), FSort + QStringLiteral(", OSF_NO"));
    FLines->SetSql(sql);
    FLines->SetParam(QStringLiteral("OsbNo"), Key());
    BindLinesParams(*FLines);
    if (moveStore != 0)
        FLines->SetParam(QStringLiteral("MoveStore"), moveStore);
    FLines->Open();
    if (keep != 0)
        FLines->Locate(QStringLiteral("OSF_NO"), keep);
    const QList<QPair<QString, QString>> columns = LineColumns();
    if (!columns.isEmpty()) {
        ShowStockLineDecimals(LinesGrid, *FLines);
        ShowGridColumns(LinesGrid, FLinesModel, *FLines, columns);
    }
    const TStockDocTotals totals = DocumentTotals(FLines->Database(), Key(), FQuantityColumn);
    if (StockState().StockDocMode == QLatin1String("MOV")) {
        // A move shown as its receiving or issuing half keeps the move's own total.
        for (const auto& [field, value] : StoredHeaderTotals(FLines->Database(), Key(), HeaderType()))
            Header().FieldByName(field).SetValue(value);
    } else {
        WriteTotals(totals);
    }
    LinePanel->setTitle(totals.Count > 0 ? LinesCaption() + QString::number(totals.Count)
                                         : QString());
    LinesRefreshed();
}

QList<double> TOsbBaseForm::GridKeys()
{
    QList<double> keys;
    const int col = FLines->Active() ? FLines->FindFieldIndex(QStringLiteral("OSF_NO")) : -1;
    if (col < 0)
        return keys;
    const int n = FLines->RecordCount();
    for (int r = 0; r < n; ++r)
        keys << FLines->Value(r, col).toDouble();
    return keys;
}

QStringList TOsbBaseForm::TotalFields() const
{
    return {QStringLiteral("OSB_SUM"), QStringLiteral("OSB_SUM_NDS"),
            QStringLiteral("OSB_SUM_TOT")};
}

QString TOsbBaseForm::HeaderType()
{
    const QString type = Header().FieldByName(QStringLiteral("OSB_TYPE")).AsString();
    return type.isEmpty() ? FType : type;
}

struct TOsbBaseForm::TCancelState
{
    double OsbNo = 0;
    bool New = false;
    QString Type;
    // An existing document's lines took a new payment form in the header's transaction.
    bool PaymentFormToLines = false;
    TDocumentWrites Writes;
};

void TOsbBaseForm::StartCancelRepair()
{
    FCancel = std::make_shared<TCancelState>();
    FCancel->OsbNo = Key();
    FCancel->New = Tag == 1;
    FCancel->Type = HeaderType();
    // What an earlier window of the document noted is its own, unless this window is that
    // window shown again after a refused OK: it goes on with it.
    const TDocumentWrites earlier = TakeDocumentWrites(FCancel->OsbNo);
    if (EditorShownAgain(this))
        KeepDocumentWrites(FCancel->OsbNo, earlier);
    FStoreHook = FLines->Database()->AddBeforeContinue([this] { StoreWithLines(); });
    const std::shared_ptr<TCancelState> state = FCancel;
    SetCancelRepair(Header(), [state](TDatabase& db, const TWrittenRows& written) {
        if (state->New) {
            // A child's commit stored the header with the first lines, the lines, the lots made
            // for them and the lots' dates: the cancelled document leaves none of it, as long as
            // what it removes is its own (the part's leftovers of such a Cancel were lots and
            // receipt dates of a document that never was). Committed, those rows may have been
            // seen and used on another workstation: the removal takes only the rows this window
            // wrote, counts what it takes from their lots, and keeps the document whole and says
            // so where someone else wrote into it or its lots cannot give the stock back.
            RemoveCancelledDocument(&db, state->OsbNo, state->Writes, written);
            return;
        }
        // The header keeps its stored payment form: so do the lines that took the new one in its
        // transaction, before a child's commit stored them.
        if (state->PaymentFormToLines) {
            TQuery q(&db);
            q.SetSql(QStringLiteral("update ORDSTF set OSF_PMT_NO = (select OSB_PMT_NO from "
                                    "OSFSBILLS where OSB_NO = :Osb) where OSF_OSB_NO = :No"));
            q.SetParam(QStringLiteral("Osb"), state->OsbNo);
            q.SetParam(QStringLiteral("No"), state->OsbNo);
            q.ExecSql();
        }
        for (const auto& [field, value] : StoredHeaderTotals(&db, state->OsbNo, state->Type)) {
            TQuery q(&db);
            q.SetSql(QStringLiteral("update OSFSBILLS set %1 = :Value where OSB_NO = :No").arg(field));
            q.SetParam(QStringLiteral("Value"), value);
            q.SetParam(QStringLiteral("No"), state->OsbNo);
            q.ExecSql();
        }
    });
}

void TOsbBaseForm::StoreWithLines()
{
    TQuery& h = Header();
    if (!h.Active() || h.State() == TQuery::TState::Browse ||
        h.State() == TQuery::TState::Inactive)
        return;
    TDatabase* db = FLines->Database();
    const double key = Key();
    if (h.State() == TQuery::TState::Insert) {
        // A new document is stored with its first lines: no stored line is without its header,
        // even when the program ends before OK. Cancel removes it again.
        TQuery n(db);
        n.SetSql(QStringLiteral("select count(*) from ORDSTF where OSF_OSB_NO = :No"));
        n.SetParam(QStringLiteral("No"), key);
        n.Open();
        const bool hasLines = n.Fields(0).AsInteger() > 0;
        n.Close();
        if (!hasLines)
            return;
        Binder().Store();
        h.Post();
        h.Edit();
    }
    // The stored header's totals are those of the stored lines, whatever its Cancel does with
    // the header's own edits.
    // One statement for all of them: this runs at every line's commit.
    const auto totals = StoredHeaderTotals(db, key, HeaderType());
    if (!totals.empty()) {
        QStringList sets;
        TQuery q(db);
        int i = 0;
        for (const auto& [field, value] : totals) {
            const QString name = QStringLiteral("V%1").arg(i++);
            sets << QStringLiteral("%1 = :%2").arg(field, name);
            q.SetParam(name, value);
        }
        q.SetSql(QStringLiteral("update OSFSBILLS set %1 where OSB_NO = :No")
                     .arg(sets.join(QStringLiteral(", "))));
        q.SetParam(QStringLiteral("No"), key);
        q.ExecSql();
        for (const auto& [field, value] : totals)
            h.AcceptStoredValue(field, value);
    }
    // What this commit stores of the window's own is noted as it is stored: the header and the
    // lines whose keys this program drew (the line windows', and the lines the window writes
    // itself: an issue from a lot, a distribution's parts, a move's other side). A line another
    // workstation added has a key drawn there, and stays another user's.
    NoteWrittenRow(db, QStringLiteral("OSFSBILLS"), QStringLiteral("OSB_NO"), key);
    NoteWrittenRowsOf(db, QStringLiteral("ORDSTF"), QStringLiteral("OSF_NO"),
                      QStringLiteral("OSF_OSB_NO"), key, [db](double line) {
                          return db->DrewSequenceValue(QStringLiteral("OSF_NO_SEQ"), qint64(line));
                      });
}

void TOsbBaseForm::EndStoreHook()
{
    if (FStoreHook != 0) {
        FLines->Database()->RemoveBeforeContinue(FStoreHook);
        FStoreHook = 0;
    }
}

void TOsbBaseForm::StoreLineChange(bool stored)
{
    TDatabase* db = FLines->Database();
    try {
        // The commit stores the header's totals with the lines (StoreWithLines).
        if (stored && db->InTransaction())
            db->CommitAndContinue();
        ReleaseHeldLots(db);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

void TOsbBaseForm::done(int result)
{
    EndStoreHook();
    TDatabase* db = FLines->Database();
    if (FCancel) {
        // What the document's lines wrote outside it goes with the Cancel's repair; an OK keeps
        // it for the window shown again when the OK is refused.
        FCancel->Writes = TakeDocumentWrites(FCancel->OsbNo);
        if (result == 1)
            KeepDocumentWrites(FCancel->OsbNo, std::exchange(FCancel->Writes, TDocumentWrites()));
    }
    ReleaseHeldLots(db);
    TEditorForm::done(result);
}

void TOsbBaseForm::WriteTotals(const TStockDocTotals& t)
{
    TQuery& h = Header();
    h.FieldByName(QStringLiteral("OSB_SUM")).SetValue(t.Sum);
    h.FieldByName(QStringLiteral("OSB_SUM_NDS")).SetValue(t.SumNds);
    h.FieldByName(QStringLiteral("OSB_SUM_TOT")).SetValue(t.Total);
}

bool TOsbBaseForm::InsertLine()
{
    if (!ReadyForLines())
        return false;
    FillLinePresets();
    TOsfsDM* dm = OsfsDM();
    double key = 0;
    const bool stored =
        InsertViaFormKey(dm->UdiQuery(), nullptr, QStringLiteral("OSF_NO_SEQ"),
                         QStringLiteral("OSF_NO"), LineEditor(), dm->Database(), key);
    StockState().Context.PresetStfNo = 0;
    if (stored)
        SetChanged(true);
    RefreshLines(stored ? key : 0);
    StoreLineChange(stored);
    return stored;
}

bool TOsbBaseForm::UpdateLine()
{
    if (FLocked)
        return false;
    if (!FLines->Active() || FLines->IsEmpty())
        return InsertWhenEmpty() ? InsertLine() : false;
    TOsfsDM* dm = OsfsDM();
    const double key = FLines->FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    const bool stored = UpdateViaFormKey(dm->UdiQuery(), nullptr, dm->Database(),
                                         QStringLiteral("OSF_NO"), LineEditor(), key);
    if (stored)
        SetChanged(true);
    RefreshLines(key);
    StoreLineChange(stored);
    return stored;
}

bool TOsbBaseForm::DeleteLine()
{
    if (FLocked || !FLines->Active() || FLines->IsEmpty())
        return false;
    if (!LineDatesWritable(FLines->FieldByName(QStringLiteral("OSF_DATE")).AsDate(), QDate()))
        return false;
    if (!DeleteQuestion())
        return false;
    TOsfsDM* dm = OsfsDM();
    DeleteByKey(dm->UdiQuery(), nullptr, QStringLiteral("OSF_NO"),
                FLines->FieldByName(QStringLiteral("OSF_NO")).AsFloat(), dm->Database());
    SetChanged(true);
    RefreshLines();
    StoreLineChange();
    return true;
}

bool TOsbBaseForm::StoreFromLots()
{
    if (FLocked)
        return false;
    const bool ran = ForEachSelectedRow(
        *FLines, LinesGrid, QStringLiteral("OSF_NO"),
        QStringLiteral("Прикрепить операции к складу по указанному номеру партий ?"),
        [](const TField& key) {
            ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = (select PAR_DIV_NO from "
                                       "PARTY where PAR_NO = OSF_PAR_NO) where OSF_NO = :OsfNo "
                                       "and OSF_PAR_NO in (select PAR_NO from PARTY)"),
                        {{QStringLiteral("OsfNo"), key.AsFloat()}});
        });
    if (ran) {
        SetChanged(true);
        RefreshLines();
        StoreLineChange();
    }
    return ran;
}

void TOsbBaseForm::ChangePaymentForm()
{
    Binder().Store();
    OsfsDM()->SetDocumentPaymentForm(nullptr, ComboKey(PmtCB), Key());
    SetChanged(true);
    RefreshLines();
    if (PaymentFormCommitted()) {
        // Stored at once with the lines, the stored header takes it too: no Cancel leaves the
        // lines with a payment form their header does not have.
        TQuery& h = Header();
        if (h.State() == TQuery::TState::Edit) {
            const QVariant pmt = h.FieldByName(QStringLiteral("OSB_PMT_NO")).Value();
            TQuery q(FLines->Database());
            q.SetSql(QStringLiteral("update OSFSBILLS set OSB_PMT_NO = :Pmt where OSB_NO = :No"));
            q.SetParam(QStringLiteral("Pmt"), pmt);
            q.SetParam(QStringLiteral("No"), Key());
            q.ExecSql();
            h.AcceptStoredValue(QStringLiteral("OSB_PMT_NO"), pmt);
        }
        StoreLineChange();
    } else if (FCancel)
        FCancel->PaymentFormToLines = true;
}

bool TOsbBaseForm::Validate()
{
    if (FLocked)
        return false;
    if (!BeforeOk())
        return false;
    if (!RequiredFilled()) {
        ShowWarning(RequiredMessage());
        return false;
    }
    // A changed document of an earlier day is refused to a holder of right 100083.
    if (!StockDateWritable(StockRights::NoBackdatedDocuments, DocDate()))
        return false;
    // A new document of a type that counts as changed from its defaults on is stored by OK even
    // untouched.
    if (Tag == 1 && ChangedFromStart())
        SetChanged(true);
    return true;
}
