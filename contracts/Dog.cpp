/*
 * Edits one contract in a window with two tabs, its text and its services, over the shared
 * contract query that FUdi points to. The widgets hold the newest input and Binder().Store() moves
 * it to the record, so the handlers here call it before they read bound fields or store the
 * record. Service lines go to the database while the window is still open, under the contract's
 * key, even when the contract itself is not stored yet. After a change of lines the price step,
 * the grid and the sum are run again in that order. A hook on the database stores a new contract
 * together with its lines when a child window commits, and notes those rows so that Cancel can
 * take them back.
 */
#include "contracts/Dog.h"

#include "clients/orgs/OrgsForms.h"
#include "contracts/ContractEditors.h"
#include "contracts/ContractsData.h"
#include "contracts/EditorParts.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// The table number of the contract's lines (ORDJOB) in the key catalogue.
constexpr int ContractLineTable = 141;

// Wraps a slot so that a database error ends in a message instead of leaving the slot, since Qt
// does not support exceptions that pass through its event loop. Other exception types still go
// through. The result of the wrapped call is dropped, which lets handlers returning bool or int be
// connected as they are.
template <typename F> auto Guard(F f)
{
    return [f] {
        try {
            f();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    };
}

} // namespace

// UdiDM() must exist before the window is built, because its result is dereferenced here. The
// query belongs to that module: the window keeps a pointer and never deletes it.
TDogForm::TDogForm() : FUdi(&UdiDM()->Query(QStringLiteral("UdiConQuery")))
{
    setObjectName(QStringLiteral("DogForm"));
    setWindowTitle(QStringLiteral("Договор"));
    auto* root = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    IdE = AddEditRow(this, head, 0, 0, QStringLiteral("ID:"), "IdE");
    IdE->setReadOnly(true);
    NameE = AddEditRow(this, head, 0, 2, QStringLiteral("Титул:"), "NameE", 128);
    NumberE = AddEditRow(this, head, 1, 0, QStringLiteral("Номер:"), "NumberE", 40);
    DateSE = AddDateRow(this, head, 1, 2, QStringLiteral("Дата начала:"), "DateSE", FUdi,
                        QStringLiteral("CNT_DATE"));
    DateFE = AddDateRow(this, head, 1, 4, QStringLiteral("Дата окончания:"), "DateFE", FUdi,
                        QStringLiteral("CNT_EXP_DATE"));
    PerE = AddPickRow(this, head, 2, 0, QStringLiteral("Частное лицо:"), "PerE", "PerSelBtn",
                      &PerSelBtn, QStringLiteral("Выбор клиента"));
    OrgE = AddPickRow(this, head, 2, 2, QStringLiteral("Организация:"), "OrgE", "OrgSelBtn",
                      &OrgSelBtn, QStringLiteral("Выбор организации"));
    ProE = AddEditRow(this, head, 3, 0, QStringLiteral("Проект:"), "ProE");
    ProE->setReadOnly(true);
    PreviewBtn = new QPushButton(QStringLiteral("Просмотр..."), this);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    PrintBtn = new QPushButton(QStringLiteral("Печать..."), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    head->addWidget(PreviewBtn, 3, 4);
    head->addWidget(PrintBtn, 3, 5);
    root->addLayout(head);

    PageC = new QTabWidget(this);
    PageC->setObjectName(QStringLiteral("PageC"));
    // --- the text ---
    auto* textPage = new QWidget(PageC);
    auto* textBox = new QVBoxLayout(textPage);
    TextE = new QTextEdit(textPage);
    TextE->setObjectName(QStringLiteral("TextE"));
    TextE->setAcceptRichText(true);
    auto* textMenu = new QMenu(TextE);
    // Adds one action to the text's menu; an empty key sequence leaves it without a shortcut. The
    // menu is the context of the connection, so the slot goes when the menu is destroyed.
    const auto item = [textMenu](const QString& text, const QKeySequence& keys, auto slot) {
        QAction* a = textMenu->addAction(text);
        if (!keys.isEmpty())
            a->setShortcut(keys);
        QObject::connect(a, &QAction::triggered, textMenu, slot);
        return a;
    };
    item(QStringLiteral("Открыть из файла..."), {}, Guard([this] { OpenFile1BtnClick(); }));
    textMenu->addSeparator();
    item(QStringLiteral("Вырезать"), QKeySequence::Cut, [this] { TextE->cut(); });
    item(QStringLiteral("Копировать"), QKeySequence::Copy, [this] { TextE->copy(); });
    item(QStringLiteral("Вставить"), QKeySequence::Paste, [this] { TextE->paste(); });
    item(QStringLiteral("Отменить"), QKeySequence::Undo, [this] { TextE->undo(); });
    textMenu->addSeparator();
    item(QStringLiteral("Предварительный &просмотр"), {}, [this] { PreviewBtnClick(); });
    item(QStringLiteral("Быстрая печать"), {}, [this] { PrintBtnClick(); });
    item(QStringLiteral("Выделить все"), QKeySequence::SelectAll, [this] {
        TextE->selectAll();
        TextE->viewport()->update();
    });
    // With this policy Qt emits customContextMenuRequested; with the default one the editor would
    // show its own standard menu and the one built above would never open.
    TextE->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TextE, &QWidget::customContextMenuRequested, this,
            [this, textMenu](const QPoint& p) { textMenu->popup(TextE->mapToGlobal(p)); });
    auto* memos = new QGridLayout;
    memos->addWidget(new QLabel(QStringLiteral("Условия обслуживания:"), textPage), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("Ограничения по обслуживанию: "), textPage), 0, 1);
    ServiceM = new QPlainTextEdit(textPage);
    ServiceM->setObjectName(QStringLiteral("ServiceM"));
    RestrictM = new QPlainTextEdit(textPage);
    RestrictM->setObjectName(QStringLiteral("RestrictM"));
    for (QPlainTextEdit* m : {ServiceM, RestrictM}) {
        m->setMaximumHeight(60);
        // At most 128 characters.
        connect(m, &QPlainTextEdit::textChanged, m, [m] {
            // setPlainText emits textChanged again, so this runs a second time and stops there. A
            // paste that makes 130 characters is cut to 128, and on the second pass 128 > 128 is
            // false. Setting the text puts the cursor at the start, hence the move to the end.
            const QString t = m->toPlainText();
            if (t.size() > 128) {
                m->setPlainText(t.left(128));
                m->moveCursor(QTextCursor::End);
            }
        });
    }
    memos->addWidget(ServiceM, 1, 0);
    memos->addWidget(RestrictM, 1, 1);
    auto* textButtons = new QHBoxLayout;
    FillTmgBtn = new QPushButton(QStringLiteral("Заполнить поля..."), textPage);
    FillTmgBtn->setObjectName(QStringLiteral("FillTmgBtn"));
    FillTmgBtn->setToolTip(QStringLiteral("Заполнить шаблонные поля значениями из базы данных"));
    OpenFile1Btn = new QPushButton(QStringLiteral("Открыть из файла..."), textPage);
    OpenFile1Btn->setObjectName(QStringLiteral("OpenFile1Btn"));
    OpenFile1Btn->setToolTip(QStringLiteral("Открыть файл С ЗАПОЛНЕНИЕМ шаблонных полей"));
    textButtons->addWidget(FillTmgBtn);
    textButtons->addWidget(OpenFile1Btn);
    textButtons->addStretch();
    textBox->addWidget(TextE, 1);
    textBox->addLayout(memos);
    textBox->addLayout(textButtons);
    PageC->addTab(textPage, QStringLiteral("Текст договора"));

    // --- the services ---
    auto* jobPage = new QWidget(PageC);
    auto* jobBox = new QVBoxLayout(jobPage);
    auto* tariffRow = new QHBoxLayout;
    tariffRow->addWidget(Underlined(new QLabel(QStringLiteral("Тариф:"), jobPage)));
    TarDBC = new TTariffCombo(jobPage);
    TarDBC->setObjectName(QStringLiteral("TarDBC"));
    TarDBC->setMinimumWidth(220);
    InsSetBtn = new QPushButton(QStringLiteral("Добавить ..."), jobPage);
    InsSetBtn->setObjectName(QStringLiteral("InsSetBtn"));
    InsSetBtn->setToolTip(QStringLiteral("Выбор и добавление услуг из справочника"));
    tariffRow->addWidget(TarDBC);
    tariffRow->addWidget(InsSetBtn);
    tariffRow->addStretch();
    OjbG = new TOrgGrid(jobPage, QStringLiteral("OjbG"), QStringLiteral("OJB_NO"),
                        {{QStringLiteral("JOB_NAME"), QStringLiteral("Услуга / товар")},
                         {QStringLiteral("JOB_DENOTE"), QStringLiteral("Код У")},
                         {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")},
                         {QStringLiteral("OJB_JOB_PRC"), QStringLiteral("Цена")},
                         {QStringLiteral("OJB_JOB_QNT"), QStringLiteral("К-во")},
                         {QStringLiteral("CALC_TOT_PRC"), QStringLiteral("Всего")},
                         {QStringLiteral("OJB_JOB_KO"), QStringLiteral("КО")},
                         {QStringLiteral("CALC_TOT_PRK"), QStringLiteral("Всего КО")},
                         {QStringLiteral("CUR_DENOTE"), QStringLiteral("Валюта")}});
    // Removal works on one line, the grid's current key, so no more than one can be selected.
    OjbG->View->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* lineButtons = new QHBoxLayout;
    InsJobBtn = new QPushButton(QStringLiteral("Добавить"), jobPage);
    InsJobBtn->setObjectName(QStringLiteral("InsJobBtn"));
    DelJobBtn = new QPushButton(QStringLiteral("Удалить"), jobPage);
    DelJobBtn->setObjectName(QStringLiteral("DelJobBtn"));
    RefreshBtn = new QPushButton(QStringLiteral("Обновить"), jobPage);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setToolTip(QStringLiteral("Обновить список"));
    for (QPushButton* b : {InsJobBtn, DelJobBtn, RefreshBtn})
        lineButtons->addWidget(b);
    lineButtons->addStretch();
    auto* sums = new QGridLayout;
    sums->addWidget(new QLabel(QStringLiteral("Коэффициент оплаты (КО):"), jobPage), 0, 0);
    // The coefficient is not bound to a field of the contract. It starts at 1 with each window and
    // is read when services are added, so changing it leaves the lines already there as they are.
    KoE = new QLineEdit(QStringLiteral("1"), jobPage);
    KoE->setObjectName(QStringLiteral("KoE"));
    KoE->setToolTip(QStringLiteral("Коэффициент оплаты (значение от 0 до 1.0) (льгота, скидка, "
                                   "частичная оплата наличными и т.п. ...)"));
    sums->addWidget(KoE, 0, 1);
    sums->addWidget(new QLabel(QStringLiteral("Сумма:"), jobPage), 0, 2);
    SumPayE = MoneyEdit(jobPage, "SumPayE");
    sums->addWidget(SumPayE, 0, 3);
    CurDBC = new QComboBox(jobPage);
    CurDBC->setObjectName(QStringLiteral("CurDBC"));
    sums->addWidget(CurDBC, 0, 4);
    sums->addWidget(new QLabel(QStringLiteral("в т.ч. НДС:"), jobPage), 0, 5);
    SumNdsE = MoneyEdit(jobPage, "SumNdsE");
    sums->addWidget(SumNdsE, 0, 6);
    jobBox->addLayout(tariffRow);
    jobBox->addWidget(OjbG->View, 1);
    jobBox->addLayout(lineButtons);
    jobBox->addLayout(sums);
    PageC->addTab(jobPage, QStringLiteral("Услуги и товары"));
    root->addWidget(PageC, 1);

    AddOkCancelRow(this, root, OKBtn, CancelBtn);

    // The underline marks what Validate demands. The tariff is the third such field; its label was
    // underlined where it was made.
    UnderlineCaptions({NumberE, DateSE});

    // The client, organisation and project boxes are left out on purpose of the binding: their
    // fields hold keys, while the boxes show names that showEvent looks up. The dates were given
    // their fields in AddDateRow.
    Binder()
        .Bind(IdE, FUdi, QStringLiteral("CNT_NO"))
        .Bind(NameE, FUdi, QStringLiteral("CNT_NAME"))
        .Bind(NumberE, FUdi, QStringLiteral("CNT_NUMBER"))
        .Bind(ServiceM, FUdi, QStringLiteral("CNT_SERVICE"))
        .Bind(RestrictM, FUdi, QStringLiteral("CNT_RESTRICT"))
        .Bind(TarDBC, FUdi, QStringLiteral("CNT_TARIFF_NO"))
        .Bind(CurDBC, FUdi, QStringLiteral("CNT_CRN_NO"))
        .Bind(SumPayE, FUdi, QStringLiteral("CNT_SUMPAY"))
        .Bind(SumNdsE, FUdi, QStringLiteral("CNT_SUMNDS"));
    BindRtf(this, TextE, FUdi, QStringLiteral("CNT_TEXT"));

    connect(PerSelBtn, &QPushButton::clicked, this, [this] { PerSelBtnClick(); });
    connect(OrgSelBtn, &QPushButton::clicked, this, [this] { OrgSelBtnClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(FillTmgBtn, &QPushButton::clicked, this, Guard([this] { FillTmgBtnClick(); }));
    connect(OpenFile1Btn, &QPushButton::clicked, this, Guard([this] { OpenFile1BtnClick(); }));
    connect(InsSetBtn, &QPushButton::clicked, this, Guard([this] { InsSetBtnClick(); }));
    connect(InsJobBtn, &QPushButton::clicked, this, Guard([this] { InsSetBtnClick(); }));
    connect(DelJobBtn, &QPushButton::clicked, this, Guard([this] { DelJobBtnClick(); }));
    connect(RefreshBtn, &QPushButton::clicked, this, Guard([this] { InitRefreshOjbs(); }));
    // QComboBox::activated comes from a choice by the user, not from a change made in code.
    // Filling the lists or loading the record therefore does not price the lines again.
    connect(TarDBC, &QComboBox::activated, this, Guard([this] { TarDBCCloseUp(); }));
    connect(CurDBC, &QComboBox::activated, this, Guard([this] { TarDBCCloseUp(); }));
    // Stays after the building of the widgets, so that the captions it is to translate exist.
    LocalizeForm(this);
}

// The hook holds a pointer to this window. Left in the database, it would be called at a later
// commit on a window that is gone.
TDogForm::~TDogForm()
{
    if (FContinueHook && FUdi->Database())
        FUdi->Database()->RemoveBeforeContinue(FContinueHook);
}

// Sets up the Cancel repair and the commit hook. showEvent calls it on each showing, so it must
// act once per window: a second hook would store and note twice, and the destructor could remove
// only the one it remembers.
void TDogForm::GuardAgainstChildCommits()
{
    if (std::exchange(FGuarded, true))
        return;
    TDatabase* db = FUdi->Database();
    if (!db)
        return;
    // A new client or organisation confirmed in a picker commits, and with it the lines added so
    // far and the new contract they belong to (stored with them, see StoreSumWithChildCommit,
    // which notes them as this window's own). Cancel on a new contract then removes them, by
    // their own keys, unless another user added or changed a line of it meanwhile: then the
    // contract stays whole and stored, and the user is told so.
    if (Tag == 1) {
        // The key is copied into the repair, which uses neither this window nor the record's
        // current position when it runs.
        const double cntNo = CntNo();
        SetCancelRepair(*FUdi, [cntNo](TDatabase& on, const TWrittenRows& written) {
            const QVariantMap key{{QStringLiteral("CntNo"), cntNo}};
            TWrittenRecord record;
            record.Caption = QStringLiteral("договор ID %1").arg(qint64(cntNo));
            record.Parts = {
                {QStringLiteral("ORDJOB"), QStringLiteral("OJB_NO"),
                 QStringLiteral("select OJB_NO from ORDJOB where OJB_CNT_NO = :CntNo"), key},
                {QStringLiteral("CONTRACTS"), QStringLiteral("CNT_NO"),
                 QStringLiteral("select CNT_NO from CONTRACTS where CNT_NO = :CntNo"), key}};
            RemoveWrittenRecord(on, written, record);
        });
    }
    // The order matters. StoreSumWithChildCommit may post the new contract and so take the query
    // out of Insert; NoteStoredContract does nothing while it is still in Insert, and the stored
    // rows would go unnoted.
    FContinueHook = db->AddBeforeContinue([this] {
        StoreSumWithChildCommit();
        NoteStoredContract();
    });
}

// Runs just before a child's commit and has two stages. A contract still in Insert is posted if it
// has lines, and is otherwise left unstored. Then, if lines were changed in this window, the
// stored sum is set to their total. A contract posted by the first stage goes on into the second.
void TDogForm::StoreSumWithChildCommit()
{
    if (FUdi->State() == TQuery::TState::Insert) {
        // A new contract is stored with its first lines: a program that ends before OK or Cancel
        // leaves a contract a user can find and delete, never lines of one that does not exist.
        // Its Cancel removes it again.
        if (!ContractServicesTotal(CntNo()))
            return;
        // Typed values must reach the record before the tests below, or a number just entered
        // would look empty and be replaced.
        Binder().Store();
        // A blank number becomes the contract's key. The cast to an integer keeps it whole: as a
        // double, 1234567 would be written as 1.23457e+06.
        if (FUdi->FieldByName(QStringLiteral("CNT_NUMBER")).AsString().trimmed().isEmpty())
            SetFieldValue(*FUdi, "CNT_NUMBER", QString::number(qint64(CntNo())));
        if (FUdi->FieldByName(QStringLiteral("CNT_DATE")).IsNull())
            SetFieldValue(*FUdi, "CNT_DATE", QDateTime(ServerNow().date(), QTime(0, 0)));
        // Post stores the contract and Edit opens it again at once, so the user goes on working in
        // the same window. The state is now Edit, and with FLinesChanged set the check below lets
        // the sum through.
        FUdi->Post();
        FUdi->Edit();
        FLinesChanged = true;
    }
    // A stored contract whose lines this showing changed keeps "Сумма" equal to the lines that a
    // child's commit stores, whatever the editor ends with.
    if (!FLinesChanged || FUdi->State() != TQuery::TState::Edit)
        return;
    // No total means no lines are left; the stored sum then stays as it is rather than turning to
    // zero.
    const std::optional<double> total = ContractServicesTotal(CntNo());
    if (!total)
        return;
    // This statement changes the sum alone, so other edits still waiting in the record are not
    // stored by it. The same value is then handed to the open record, which would otherwise keep
    // an older sum.
    ExecSqlTextOn(QStringLiteral("update CONTRACTS set CNT_SUMPAY = :Sum where CNT_NO = :CntNo"),
                  FUdi->Database(),
                  {{QStringLiteral("Sum"), *total}, {QStringLiteral("CntNo"), CntNo()}});
    FUdi->AcceptStoredValue(QStringLiteral("CNT_SUMPAY"), *total);
}

// Takes part for a new contract (Tag 1) once it is out of Insert; a contract opened for editing is
// never noted, so its rows are not offered to the repair.
void TDogForm::NoteStoredContract()
{
    // What this commit stores of a new contract is this window's own: the contract and the lines
    // whose keys this program drew. A line another workstation added has a key drawn there and
    // stays another user's.
    TDatabase* db = FUdi->Database();
    if (Tag != 1 || !db || FUdi->State() == TQuery::TState::Insert)
        return;
    const double cntNo = CntNo();
    NoteWrittenRow(db, QStringLiteral("CONTRACTS"), QStringLiteral("CNT_NO"), cntNo);
    const QString sequence = TableKeySequence(*db, ContractLineTable);
    TQuery lines(db);
    lines.SetSql(QStringLiteral("select OJB_NO from ORDJOB where OJB_CNT_NO = :CntNo"));
    lines.SetParam(QStringLiteral("CntNo"), cntNo);
    lines.Open();
    // The keys are collected first and noted after the query is closed, so no other work runs on
    // the database while the lines are being read.
    QList<double> own;
    for (; !lines.Eof(); lines.Next())
        if (db->DrewSequenceValue(sequence, lines.Fields(0).AsLargeInt()))
            own << lines.Fields(0).AsFloat();
    lines.Close();
    for (double line : std::as_const(own))
        NoteWrittenRow(db, QStringLiteral("ORDJOB"), QStringLiteral("OJB_NO"), line);
}

// The key is in the record even before the contract is stored; lines are inserted under it while
// the query is still in Insert.
double TDogForm::CntNo()
{
    return FieldNumber(*FUdi, "CNT_NO");
}

// Runs on first showing and again after a refused store. The defaults of a new contract go into
// the record before the base class's showEvent, and the names, the grid and the size follow it.
void TDogForm::showEvent(QShowEvent* event)
{
    // A combo can show only entries it has, so both lists are filled before the record's tariff
    // and currency are set.
    TarDBC->Fill();
    FillCurrencyCombo(CurDBC);
    // Shown again after a refused store: the values the user left are kept, no defaults over them.
    if (Tag == 1 && !EditorShownAgain(this)) {
        TUdiDM* udi = UdiDM();
        SetFieldValue(*FUdi, "CNT_TYPE", 1);
        SetFieldValue(*FUdi, "CNT_DATE", QDateTime(ServerNow().date(), QTime(0, 0)));
        SetFieldValue(*FUdi, "CNT_NUMBER", QString::number(qint64(CntNo())));
        // Without a calculation currency in the general settings the prices are taken in the
        // base currency, as the price list does.
        const double calcCurNo = PreDM() && PreDM()->CalcCurNo > 0 ? PreDM()->CalcCurNo : 100;
        if (PreDM())
            SetFieldValue(*FUdi, "CNT_TARIFF_NO", PreDM()->TrfNo);
        SetFieldValue(*FUdi, "CNT_CRN_NO", calcCurNo);
        // These values were left by the window that asked for the new contract. The person is
        // written twice, as the contract's person here and as CNT_CLI_NO1 below.
        SetFieldValue(*FUdi, "CNT_PER_NO", udi->NewPerNo);
        SetFieldValue(*FUdi, "CNT_ORG_NO", udi->NewOrgNo);
        SetFieldValue(*FUdi, "CNT_CAB_NO", udi->NewCabNo);
        SetFieldValue(*FUdi, "CNT_SUMPAY", udi->NewSumPay);
        SetFieldValue(*FUdi, "CNT_CLI_NO1", udi->NewPerNo);
        SetFieldValue(*FUdi, "CNT_CLI_NO2", 0);
        SetFieldValue(*FUdi, "CNT_CLI_NO3", 0);
    }
    TEditorForm::showEvent(event);
    GuardAgainstChildCommits();
    OrgE->setText(OrgName(FieldNumber(*FUdi, "CNT_ORG_NO")));
    PerE->setText(PersonName(FieldNumber(*FUdi, "CNT_PER_NO")));
    ProE->setText(GetContractName(FieldNumber(*FUdi, "CNT_CNT_NO")));
    InitRefreshOjbs();
    const QScreen* screen = QApplication::primaryScreen();
    // The window takes 85 percent of the free screen height, rounded: 1040 gives 884. Below 769 it
    // is a fixed 750, and without a screen 900 is assumed, which gives 765. The width is raised to
    // 900 but never reduced.
    const int height = screen ? screen->availableGeometry().height() : 900;
    resize(std::max(width(), 900), height < 769 ? 750 : int(height * 0.85 + 0.5));
    // OK always stores, and closing by the window's box always asks.
    SetChanged(true);
}

// Checks that the required fields are filled in, not that their values make sense. The dots and
// underscores of an empty date mask are stripped first, so "__.__.____" counts as empty.
bool TDogForm::Validate()
{
    if (NumberE->text().trimmed().isEmpty() || TarDBC->currentText().trimmed().isEmpty() ||
        DateSE->text().remove(u'.').remove(u'_').trimmed().isEmpty()) {
        ShowWarning(FillUnderlinedText);
        return false;
    }
    return true;
}

// Reads the lines afresh from the database by the contract's key. The amounts are set up after
// Open, since they work on the query that has just been opened.
void TDogForm::InitRefreshOjbs()
{
    const TConsSql sql = BuildOjbSql(CntNo());
    OjbG->Open(sql.Text, sql.Params);
    ShowAmounts(OjbG->View, OjbG->Query(),
                {QStringLiteral("OJB_JOB_PRC"), QStringLiteral("CALC_TOT_PRC"),
                 QStringLiteral("OJB_JOB_KO"), QStringLiteral("CALC_TOT_PRK")});
}

// Lets the user pick services and adds them to the contract, returning the number of lines
// inserted. It returns 0 without touching the lines when the tariff is missing, the coefficient is
// not a number or the picker is cancelled. Both add buttons lead here.
int TDogForm::InsSetBtnClick()
{
    Binder().Store();
    const double tariff = FieldNumber(*FUdi, "CNT_TARIFF_NO");
    if (tariff == 0) {
        ShowMessage(QStringLiteral("Для вставки группы услуг укажите тариф оплаты. Чтобы тариф "
                                   "оплаты вставлялся автоматически в счет, проверьте, указан ли "
                                   "он в карте Клиента."));
        return 0;
    }
    // The coefficient is read before the picker: a wrong one adds nothing.
    const std::optional<double> ko = TextToFloat(KoE->text());
    if (!ko) {
        ShowWarning(QStringLiteral("Коэффициент оплаты (КО) должен быть числом."));
        KoE->setFocus();
        return 0;
    }
    TServiceSetRequest request;
    request.TariffNo = tariff;
    request.TariffName = TarDBC->currentText();
    QList<TServiceSetRow> rows;
    if (!PickServiceSet(request, rows))
        return 0;
    // Rows with a quantity or a service of 0 are skipped inside, so the result can be smaller than
    // the number of rows picked.
    const int added = InsertContractServices(CntNo(), FieldNumber(*FUdi, "CNT_PER_NO"), *ko, rows);
    SetChanged(true);
    // Does the work that follows a change of lines: prices by the contract's tariff and currency,
    // then the grid, then the sum.
    TarDBCCloseUp();
    return added;
}

// Called for a new choice of tariff or currency and after services are added. The choice is stored
// first, as the keys are read from the record; the prices are changed before the grid and the sum,
// because both read the lines from the database.
void TDogForm::TarDBCCloseUp()
{
    Binder().Store();
    const double tariff = FieldNumber(*FUdi, "CNT_TARIFF_NO");
    const double currency = FieldNumber(*FUdi, "CNT_CRN_NO");
    // Without a tariff or a currency there is no price to take: the lines keep theirs.
    if (tariff != 0 && currency != 0 && LibDM())
        LibDM()->ChgDogPrice(CntNo(), tariff, currency);
    InitRefreshOjbs();
    SumFromLines();
}

void TDogForm::SumFromLines()
{
    // "Сумма" follows the services while the contract has any; without them it keeps the sum
    // handed over or typed.
    const std::optional<double> total = ContractServicesTotal(CntNo());
    if (!total)
        return;
    // Store and Load enclose the new sum. Without Store, Load would put old record values over
    // what the user has typed; with Store after the assignment, the old figure in the sum box
    // would overwrite the new total.
    Binder().Store();
    SetFieldValue(*FUdi, "CNT_SUMPAY", *total);
    Binder().Load();
    SetChanged(true);
    // Tells the commit hook that this window has changed the lines, so a child's commit must also
    // store the matching sum.
    FLinesChanged = true;
}

// An empty grid is tested first, as it has no current key. If the user declines the question
// nothing was removed, and the grid and the sum are left alone.
bool TDogForm::DelJobBtnClick()
{
    if (OjbG->IsEmpty() || !DeleteContractService(OjbG->CurrentKey()))
        return false;
    ReopenAfterDelete(&OjbG->Query(), QStringLiteral("OJB_NO"));
    InitRefreshOjbs();
    SumFromLines();
    return true;
}

// The person and the organisation are taken from the record, so it is brought up to date first.
// The filling works on the text box; a caller that needs the result in the record must store once
// more, as OpenFile1BtnClick does.
void TDogForm::FillTmgBtnClick()
{
    Binder().Store();
    if (LibDM())
        LibDM()->FillRVTemplate(TextE, FieldNumber(*FUdi, "CNT_PER_NO"), 0, 0,
                                FieldNumber(*FUdi, "CNT_ORG_NO"), 0, 0, 0, 0);
}

// Replaces the contract's text with an RTF file and fills its template fields. The record is
// stored before the file is examined, so false can also mean that the contract was saved but the
// text was not loaded.
bool TDogForm::OpenFile1BtnClick()
{
    // The user's own template folder comes first, then the general one; with neither, the dialog
    // gets an empty path.
    const QString dir = !UserTemplatesDir.isEmpty() ? UserTemplatesDir
                        : PreDM()                   ? PreDM()->TemplatesDir
                                                    : QString();
    const QString file =
        Dialogs().OpenFileName(QStringLiteral("Открыть из файла"), dir,
                               QStringLiteral("Файлы RTF (*.rtf *.RTF);;Все файлы (*)"));
    if (file.isEmpty())
        return false;
    // The record is stored as it is now, and stays open for editing.
    Binder().Store();
    if (!SaveAndContinueEdit(Tag, *FUdi, QStringLiteral("CNT_NO")))
        return false;
    // The dialog also offers all files, so the extension is checked here, in either case: "a.rtf"
    // and "A.RTF" pass, "a.rtf.txt" is refused. The content is judged separately by RtfToDocument.
    if (QFileInfo(file).suffix().toUpper() != u"RTF") {
        ShowMessage(QStringLiteral("Выбранный файл не является файлом формата RTF."));
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не удается открыть файл ") + file);
        return false;
    }
    QString error;
    if (!RtfToDocument(f.readAll(), TextE->document(), &error)) {
        ShowError(QStringLiteral("Выбранный файл не является файлом формата RTF."));
        return false;
    }
    // The fields can be filled only once the new text is in the box. The Store after it carries
    // the filled text into the record, as the one inside FillTmgBtnClick runs before the filling.
    FillTmgBtnClick();
    Binder().Store();
    SetChanged(true);
    return true;
}

void TDogForm::PreviewBtnClick()
{
    PreviewRichEdit(TextE);
}

bool TDogForm::PrintBtnClick()
{
    return PrintRichEdit(TextE, QStringLiteral("Печать договора"));
}

// The helper gets the record as well as the box, since the contract keeps the person's key and the
// box just the name. A new client confirmed in the picker commits, which sets off the hook of
// GuardAgainstChildCommits.
void TDogForm::PerSelBtnClick()
{
    PickContractPerson(this, *FUdi, PerE);
}

void TDogForm::OrgSelBtnClick()
{
    PickContractOrg(this, *FUdi, OrgE);
}
