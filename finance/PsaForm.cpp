/*
 * Edits one payment row of PATSALDO in a dialog, for a client or for an organisation, and runs
 * that dialog. The query FUdi is the row buffer: showEvent fills the boxes and Load copies the row
 * to the widgets, pickers write their keys straight into it, and Store copies the widgets back
 * once CheckAndLock has accepted the input. For a client, FState holds the account's figures as
 * last read, and the proposed sums, the enabling and the checks on OK rest on it. AfterOk writes
 * the audit entry and closes the account if asked. RunPaymentEditor prints the receipt after the
 * row is stored, from data taken out of the finishing form.
 */
#include "finance/PsaForm.h"

#include "clients/orgs/OrgsData.h"
#include "clients/orgs/OrgsForms.h"
#include "finance/fiscal/SparkUnit.h"

#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/db/QueryWhole.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivSel.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridRows.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

// Used both to show and to parse the operation's date, so a change here also changes what
// DateValue accepts first. Seconds are not shown and are therefore lost when the row is stored
// again.
const QString DateFormat = QStringLiteral("dd.MM.yyyy hh:mm");
const QString Red = QStringLiteral("color: #c00000;");
const QString Green = QStringLiteral("color: #008000;");

// The key field becomes the item data, so callers select with findData and read back with
// currentData in database keys, not in positions. Adding the first item to an empty box selects
// it; a caller that needs another row, or none, must set the index afterwards.
void FillCombo(QComboBox* combo, const QString& sql, const QString& keyField,
               const QString& textField)
{
    combo->clear();
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    SetReadWhole(q, true); // every row goes into the box: one run of the statement
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(textField).AsString(), q.FieldByName(keyField).Value());
}

// A method the list does not offer (121 to a user without the right to see it) is the row's own
// all the same, stored or preset from the client's: shown by its name and kept, never blanked
// (a new payment preset to the client's 121 would otherwise be refused until another replaced it).
void ShowPayMethod(QComboBox* combo, double key)
{
    // A key of 0 is not looked up. If neither the list nor PAYMETHODS knows the key, findData
    // returns -1 and the box ends up blank, which CheckAndLock later refuses.
    if (key != 0 && combo->findData(key) < 0) {
        const QString name =
            SelectStr(QStringLiteral("select PMT_NAME from PAYMETHODS where PMT_NO = :P"),
                      {{QStringLiteral("P"), key}});
        if (!name.isEmpty())
            combo->addItem(name, key);
    }
    combo->setCurrentIndex(combo->findData(key));
}

QString PersonName(double key)
{
    // Key 0 stands for nobody and gives an empty text without running a query.
    return key == 0 ? QString()
                    : SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = "
                                               ":P"),
                                {{QStringLiteral("P"), key}});
}

// An account list cell that sorts by its value (a date, a number) rather than by its text.
class TSortItem : public QTableWidgetItem
{
public:
    // The key is kept under Qt::UserRole, apart from the text, so the text can be formatted freely
    // without changing the sort order.
    TSortItem(const QString& text, const QVariant& key) : QTableWidgetItem(text)
    {
        setData(Qt::UserRole, key);
    }
    // As text "1000.00" would come before "200.00"; by key 200 comes first. Values that QVariant
    // cannot order count as not less, so the cells of one column should carry one kind of key.
    bool operator<(const QTableWidgetItem& other) const override
    {
        return QVariant::compare(data(Qt::UserRole), other.data(Qt::UserRole)) ==
               QPartialOrdering::Less;
    }
};

// Gives up to twelve significant digits without trailing zeros: 92.5 becomes "92.5". Store does
// not round rates as it rounds sums, so the digits shown here are the ones that go back into the
// row.
QString RateText(double rate)
{
    return QString::number(rate, 'g', 12);
}

} // namespace

// The query is held by reference and remains the caller's, so it must outlive the form. Build runs
// before LocalizeForm because the widgets must exist to be translated, and because Build itself
// looks up two labels by their source text.
TPsaForm::TPsaForm(TQuery& udi, TPsaMode mode, double orgNo, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FMode(mode), FOrgNo(orgNo),
      FEdition(PsaEditionOf(ProfileCode))
{
    setObjectName(QStringLiteral("PsaForm"));
    setWindowTitle(QStringLiteral("Платежная операция"));
    Build();
    LocalizeForm(this);
}

TPsaForm::~TPsaForm() = default;

// Creates the fields of both modes and hides those an organisation does not need, so the other
// methods can use them without null checks. LongE is the exception: it exists for an
// organisation's operation only, and Load and Store touch it in that mode only.
void TPsaForm::Build()
{
    const bool client = FMode == TPsaMode::Client;
    auto* top = new QHBoxLayout(this);
    auto* main = new QVBoxLayout;
    top->addLayout(main, 1);
    const auto edit = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        // textEdited fires for typing but not for setText, so filling a field from code does not
        // mark the row as changed. Code that sets a field on the user's behalf has to call Edited
        // itself.
        connect(e, &QLineEdit::textEdited, this, [this] { Edited(); });
        return e;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    // Date, number, primary document, type, payment form.
    auto* head = new QGridLayout;
    NoE = edit("NoE", true);
    DateE = edit("DateE");
    auto* dateBtn = button("PsaDateBtn", QStringLiteral("..."));
    dateBtn->setMaximumWidth(30);
    DocumentE = edit("DocumentE");
    DocumentE->setToolTip(QStringLiteral("Номер первичного документа"));
    TypeCB = combo("TypeCB");
    PmtCB = combo("PmtCB");
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateE);
    dateRow->addWidget(dateBtn);
    auto* pmtRow = new QHBoxLayout;
    pmtRow->addWidget(PmtCB, 1);
    auto* pmtBtn = button("PmtSelBtn", QStringLiteral("..."));
    pmtBtn->setMaximumWidth(30);
    pmtBtn->setToolTip(QStringLiteral("Выбор формы оплаты"));
    pmtRow->addWidget(pmtBtn);
    // The payment form's box takes the free cell beside it, so its names show whole.
    PmtCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The 2 is a column span. The first row takes columns 0 to 5 and the second 0 to 4, which
    // leaves the cell at row 1, column 5 for CheckBtn.
    PlaceGridRows(head, {{"Дата:", dateRow, "Номер:", NoE,
                          client ? "Первичный док.:" : "Первичный док:", DocumentE},
                         {"Тип операции:", TypeCB, "ФО:", {pmtRow, 2}}});
    CheckBtn = button("CheckBtn", QStringLiteral("Чек ->"));
    head->addWidget(CheckBtn, 1, 5);
    main->addLayout(head);

    // Income and expense.
    IncomeRB = new QRadioButton(QStringLiteral("Доход "), this);
    IncomeRB->setObjectName(QStringLiteral("IncomeRB"));
    IncomeRB->setChecked(true);
    ExpenseRB = new QRadioButton(QStringLiteral("Расход "), this);
    ExpenseRB->setObjectName(QStringLiteral("ExpenseRB"));
    SimultCB = new QCheckBox(QStringLiteral("Одновременный ввод"), this);
    SimultCB->setObjectName(QStringLiteral("SimultCB"));
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(IncomeRB);
    kinds->addWidget(ExpenseRB);
    kinds->addStretch();
    kinds->addWidget(SimultCB);
    main->addLayout(kinds);
    IncomeGB = new QGroupBox(this);
    IncomeGB->setObjectName(QStringLiteral("IncomeGB"));
    auto* inc = new QGridLayout(IncomeGB);
    SumKreE = edit("SumKreE");
    SumDebE = edit("SumDebE");
    CurKreCB = combo("CurKreCB");
    CurDebCB = combo("CurDebCB");
    PayInnE = edit("PayInnE");
    ChangeE = edit("ChangeE", true);
    PlaceGridRows(inc, {{"Начислено:", SumKreE, CurKreCB, "Наличными:", PayInnE},
                        {"Оплачено:", SumDebE, CurDebCB, "Сдача:", ChangeE}});
    // The link between the two sums: "Одновременный ввод" on each panel.
    const auto link = [this, &button](const char* name, QGridLayout* grid) {
        auto* b = button(name, QStringLiteral("="));
        b->setCheckable(true);
        b->setMaximumWidth(24);
        b->setToolTip(QStringLiteral("Одновременный ввод"));
        // Column 5 is free in both panels, as the income rows end at column 4 and the expense rows
        // at column 2. The button spans the two rows whose sums it links.
        grid->addWidget(b, 0, 5, 2, 1);
        return b;
    };
    LinkBtn = link("LinkBtn", inc);
    main->addWidget(IncomeGB);
    ExpenseGB = new QGroupBox(this);
    ExpenseGB->setObjectName(QStringLiteral("ExpenseGB"));
    auto* exp = new QGridLayout(ExpenseGB);
    SurKreE = edit("SurKreE");
    SurKreE->setToolTip(QStringLiteral("Начислено нам"));
    SurDebE = edit("SurDebE");
    SurDebE->setToolTip(QStringLiteral("Оплачено нами"));
    // The expense sums are in the operation's currencies too: the same two choices.
    SurCurKreCB = combo("SurCurKreCB");
    // Sharing the model means that filling CurKreCB and CurDebCB fills the expense boxes too. The
    // selection is not part of the model; connections near the end of Build keep it in step.
    SurCurKreCB->setModel(CurKreCB->model());
    SurCurDebCB = combo("SurCurDebCB");
    SurCurDebCB->setModel(CurDebCB->model());
    PlaceGridRows(exp, {{client ? "Начислено нам:" : "Начислено:", SurKreE, SurCurKreCB},
                        {client ? "Оплачено нами:" : "Оплачено:", SurDebE, SurCurDebCB}});
    exp->setColumnStretch(3, 1);
    exp->setColumnMinimumWidth(3, 8);
    LinkSurBtn = link("LinkSurBtn", exp);
    ExpenseGB->hide();
    main->addWidget(ExpenseGB);

    // The operation's name.
    auto* nameRow = new QHBoxLayout;
    PaytNameE = edit("PaytNameE");
    nameRow->addWidget(new QLabel(client ? QStringLiteral("Назначение операции:")
                                         : QStringLiteral("Назначение платежа: "),
                                  this));
    nameRow->addWidget(PaytNameE, 1);
    // The name taken from a service of the user's tariff.
    auto* jobBtn = button("JobSelBtn", QStringLiteral("..."));
    jobBtn->setMaximumWidth(30);
    jobBtn->setToolTip(QStringLiteral("Выбор услуги"));
    nameRow->addWidget(jobBtn);
    main->addLayout(nameRow);
    connect(jobBtn, &QPushButton::clicked, this, [this] {
        // Without PreDM the picker runs with tariff 0. A cancelled pick leaves the typed name as
        // it was.
        TServicePick pick;
        if (!PickService(PreDM() ? PreDM()->TrfNo : 0, pick))
            return;
        PaytNameE->setText(pick.Name);
        Edited();
    });

    // Links: specialists on the left; division, organisation, client, room on the right.
    auto* links = new QGroupBox(QStringLiteral("Привязка "), this);
    auto* lg = new QGridLayout(links);
    // Puts a label, a read-only field and a button into three neighbouring columns and names the
    // button after the field, so Doc1E gets Doc1EBtn. The field is read-only because it mirrors a
    // key held in FUdi, and typing would part the name from the key.
    const auto picked = [this, lg, &button](const char* name, const QString& label, int row,
                                            int col) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        auto* l = new QLabel(label, this);
        lg->addWidget(l, row, col);
        lg->addWidget(e, row, col + 1);
        auto* b = button((QLatin1String(name) + QStringLiteral("Btn")).toLatin1().constData(),
                         QStringLiteral("..."));
        b->setMaximumWidth(30);
        lg->addWidget(b, row, col + 2);
        return std::pair{e, b};
    };
    // The key goes into FUdi at once, not in Store, so that ShowNames and the next pick already
    // see it; Store leaves the person keys alone for that reason. The client picker is given the
    // row's present organisation. A cancelled pick changes neither key nor name.
    const auto pickPerson = [this](QLineEdit* e, const char* field, TPickerKind kind) {
        TPickRequest request;
        if (kind == TPickerKind::Pat)
            request.OrgNo = FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat();
        TPickResult r;
        if (!RunPicker(kind, request, r))
            return;
        FUdi.FieldByName(QLatin1String(field)).SetAsFloat(r.Key);
        e->setText(r.Name);
        Edited();
    };
    auto [doc1, doc1Btn] = picked("Doc1E", FEdition.DocLabel, 0, 0);
    auto [doc2, doc2Btn] = picked("Doc2E", FEdition.MedLabel, 1, 0);
    auto [doc3, doc3Btn] = picked("Doc3E", QStringLiteral("Специалист 3:"), 2, 0);
    auto [doc4, doc4Btn] = picked("Doc4E", QStringLiteral("Специалист 4:"), 3, 0);
    Doc1E = doc1;
    Doc2E = doc2;
    Doc3E = doc3;
    Doc4E = doc4;
    auto [div, divBtn] = picked("DivE", QStringLiteral("Подразделение:"), 0, 3);
    auto [org, orgBtn] = picked("OrgE", QStringLiteral("Организация:"), 1, 3);
    // The label is taken back from row 1, column 3, where picked has just placed it, so this
    // position must follow if the organisation's row moves. ApplyEnabling needs the label to mark
    // the field as required.
    OrgL = qobject_cast<QLabel*>(lg->itemAtPosition(1, 3)->widget());
    OrgL->setObjectName(QStringLiteral("OrgL"));
    auto [pat, patBtn] =
        picked("PatE",
               ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT" ? QStringLiteral("Пациент:")
                                                                        : QStringLiteral("Клиент:"),
               2, 3);
    auto [cab, cabBtn] = picked("CabE", QStringLiteral("Помещение:"), 3, 3);
    DivE = div;
    OrgE = org;
    PatE = pat;
    // The organisation's pop-up: the client's paying organisation, or none.
    if (client) {
        OrgE->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* fromCard = new QAction(QStringLiteral("&Взять организацию из карты пациента"), OrgE);
        fromCard->setObjectName(QStringLiteral("OrgPatItem"));
        auto* clear = new QAction(QStringLiteral("&Очистить"), OrgE);
        clear->setObjectName(QStringLiteral("ClearOrgItem"));
        OrgE->addAction(fromCard);
        OrgE->addAction(clear);
        // The client comes from the row buffer, so one picked a moment ago in this window counts.
        // If the card names no organisation, the operation's own is left untouched.
        connect(fromCard, &QAction::triggered, this, [this] {
            const double perOrg = SelectFloat(
                QStringLiteral("select PER_ORG_NO from PERSONS where PER_NO = :P"),
                {{QStringLiteral("P"), FUdi.FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat()}});
            if (perOrg == 0) {
                ShowMessage(QStringLiteral("В карте клиента не определена Оплачивающая "
                                           "организация."));
                return;
            }
            FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).SetAsFloat(perOrg);
            ShowNames();
            Edited();
        });
        connect(clear, &QAction::triggered, this, [this] {
            // Key 0 means no organisation, and ShowNames then blanks the name.
            FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).SetAsFloat(0);
            ShowNames();
            Edited();
        });
    }
    CabE = cab;
    OrdE = edit("OrdE");
    lg->addWidget(new QLabel(FEdition.AccountLabel, this), 4, 0);
    lg->addWidget(OrdE, 4, 1);
    main->addWidget(links);
    connect(doc1Btn, &QPushButton::clicked, this,
            [=, this] { pickPerson(Doc1E, "PSA_DOC_NO", TPickerKind::Doc); });
    connect(doc2Btn, &QPushButton::clicked, this,
            [=, this] { pickPerson(Doc2E, "PSA_MED_NO", TPickerKind::Doc); });
    connect(doc3Btn, &QPushButton::clicked, this,
            [=, this] { pickPerson(Doc3E, "PSA_ME3_NO", TPickerKind::Doc); });
    connect(doc4Btn, &QPushButton::clicked, this,
            [=, this] { pickPerson(Doc4E, "PSA_ME4_NO", TPickerKind::Doc); });
    connect(patBtn, &QPushButton::clicked, this,
            [=, this] { pickPerson(PatE, "PSA_PER_NO", TPickerKind::Pat); });
    connect(orgBtn, &QPushButton::clicked, this,
            [=, this] { pickPerson(OrgE, "PSA_ORG_NO", TPickerKind::Org); });
    connect(cabBtn, &QPushButton::clicked, this, [this] {
        const double key = PickCabinet(CabE, nullptr);
        // Just a key above 0 counts as a pick; otherwise the room already in the row stays.
        if (key > 0) {
            FUdi.FieldByName(QStringLiteral("PSA_CAB_NO")).SetAsFloat(key);
            Edited();
        }
    });
    connect(divBtn, &QPushButton::clicked, this, [this] {
        int ok = 0;
        const double division = PickDivision(DivE, ok);
        // The flag, not the key, tells a pick from a cancel, so a division of 0 can be written to
        // the row as well.
        if (!ok)
            return;
        FUdi.FieldByName(QStringLiteral("PSA_DIV_NO")).SetAsFloat(division);
        Edited();
    });
    // A click on the organisation's name opens its card.
    if (client) {
        // QLineEdit has no click signal, so eventFilter catches the mouse release and opens the
        // card.
        OrgE->installEventFilter(this);
        OrgE->setCursor(Qt::PointingHandCursor);
        OrgE->setToolTip(QStringLiteral("Открыть карту организации"));
    }
    connect(dateBtn, &QPushButton::clicked, this, [this] {
        // The picker returns a day without a time, so the time already in the field is carried
        // over: 14:30 stays 14:30 on the new day. If the field cannot be read, the picker gets a
        // null date and the time becomes 00:00.
        QDateTime d = DateValue();
        PickDateForm()->SetDate(d.isValid() ? d.date() : QDate());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        DateE->setText(QDateTime(PickDateForm()->GetDate(), d.isValid() ? d.time() : QTime(0, 0))
                           .toString(DateFormat));
        Edited();
    });
    // The organisation is fixed by FOrgNo in this mode, so its picker is hidden along with the
    // third and fourth specialists, the division and the room. The first two specialists and the
    // client can still be picked.
    if (!client) {
        for (QWidget* w :
             QList<QWidget*>{doc3, doc3Btn, doc4, doc4Btn, div, divBtn, cab, cabBtn, orgBtn})
            w->hide();
        dateBtn->setToolTip(QStringLiteral("Календарь"));
        doc1Btn->setToolTip(QStringLiteral("Выбор врача"));
        doc2Btn->setToolTip(QStringLiteral("Выбор медсестры"));
        patBtn->setToolTip(QStringLiteral("Выбор пациента"));
    }

    // The account's state.
    AccountGB = new QGroupBox(QStringLiteral("Состояние счета "), this);
    AccountGB->setObjectName(QStringLiteral("AccountGB"));
    auto* ag = new QGridLayout(AccountGB);
    const auto value = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(80);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    TotalL = value("TotalL");
    ChargedL = value("ChargedL");
    PaidL = value("PaidL");
    UnderL = value("UnderL");
    RemainL = value("RemainL");
    DiffL = value("DiffL");
    StateL = value("StateL");
    DiffCapL = new QLabel(QStringLiteral("Разность к оплате:"), this);
    OrdPaidBtn = button("OrdPaidBtn", QStringLiteral("Закрыть счет"));
    RefreshOpsBtn = button("RefreshOpsBtn", QStringLiteral("Обновить список"));
    PlaceGridRows(ag, {{"Всего к оплате:", TotalL, "Всего начислено:", ChargedL,
                        "Оплачено ранее:", PaidL, StateL},
                       {"Недоначислено:", UnderL, "Остаток к оплате:", RemainL, DiffCapL, DiffL,
                        OrdPaidBtn}});
    // FillOps builds its cells in the order of these titles and sets the sort keys by column
    // number, so the three change together. The first pair of sums is converted to the currency
    // the account is viewed in; the later pair holds the row's own sums with their currencies.
    const QStringList opsTitles{
        QStringLiteral("Номер"),       QStringLiteral("Дата"),   QStringLiteral("Операция"),
        QStringLiteral("Начисл"),      QStringLiteral("Оплач"),  QStringLiteral("Вал"),
        QStringLiteral("ФО"),          QStringLiteral("Клиент"), QStringLiteral("Счет"),
        QStringLiteral("Организация"), QStringLiteral("Спец1"),  QStringLiteral("Спец2"),
        QStringLiteral("Начисл"),      QStringLiteral("Вал"),    QStringLiteral("Оплач"),
        QStringLiteral("Вал"),         QStringLiteral("Курс"),   QStringLiteral("Кли"),
        QStringLiteral("Орг")};
    OpssDBG = new QTableWidget(0, int(opsTitles.size()), this);
    OpssDBG->setObjectName(QStringLiteral("OpssDBG"));
    OpssDBG->setHorizontalHeaderLabels(opsTitles);
    OpssDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OpssDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    OpssDBG->verticalHeader()->hide();
    OpssDBG->setMaximumHeight(120);
    ag->addWidget(OpssDBG, 2, 0, 1, 7);
    ag->addWidget(RefreshOpsBtn, 3, 6);
    main->addWidget(AccountGB);

    // Comment, rates, client's saldo.
    auto* bottom = new QGridLayout;
    TextE = new QPlainTextEdit(this);
    TextE->setObjectName(QStringLiteral("TextE"));
    TextE->setMaximumHeight(44);
    // Unlike textEdited, textChanged also fires when Load fills the text. The FLoading test in
    // Edited keeps that from marking the row as changed.
    connect(TextE, &QPlainTextEdit::textChanged, this, [this] { Edited(); });
    RateKreE = edit("RateKreE");
    RateDebE = edit("RateDebE");
    UsdRateE = edit("UsdRateE");
    // An organisation's two rates cannot be typed; they follow the chosen currencies, the rates
    // button and, for a sum in USD, the USD rate.
    if (!client) {
        RateKreE->setReadOnly(true);
        RateDebE->setReadOnly(true);
    }
    RatesBtn = button("RatesBtn", QStringLiteral("Курсы"));
    RatesBtn->setToolTip(QStringLiteral("Взять текущие курсы валют из установок системы"));
    SaldoE = edit("SaldoE", true);
    auto* saldoL = new QLabel(QStringLiteral("Сальдо клиента:"), this);
    if (client) {
        PlaceGridRows(bottom,
                      {{"Комментарий:", {TextE, 7}},
                       {"Нач:", RateKreE, "Опл:", RateDebE, "USD:", UsdRateE, "руб.", RatesBtn},
                       {saldoL, SaldoE}});
        main->addLayout(bottom);
    } else {
        // An organisation's operation: the comment, and the rates in a group of their own.
        PlaceGridRows(bottom, {{"Комментарий: ", {TextE, 3}}});
        main->addLayout(bottom);
        auto* rates = new QGroupBox(QStringLiteral("Курсы валют:"), this);
        rates->setObjectName(QStringLiteral("RatesGB"));
        auto* rg = new QGridLayout(rates);
        PlaceGridRows(rg, {{"Курсы начисления:", RateKreE, "р."},
                           {"Курсы оплаты:", RateDebE, "р."},
                           {"Курс USD:", UsdRateE, "р.", RatesBtn}});
        rg->setColumnStretch(4, 1);
        main->addWidget(rates);
    }

    // An organisation's operation carries a text of its own, made from a template.
    if (!client)
        main->addWidget(BuildTextTab());

    // The button panel.
    auto* buttons = new QHBoxLayout;
    CheckCB = new QCheckBox(QStringLiteral("Верифицировано"), this);
    CheckCB->setObjectName(QStringLiteral("CheckCB"));
    buttons->addWidget(CheckCB);
    buttons->addStretch();
    OKBtn = button("OKBtn", QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    CancelBtn = button("CancelBtn", QStringLiteral("О&тмена"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);

    // The receipt panel.
    CheckPanel = new QGroupBox(QStringLiteral("Печать чека"), this);
    CheckPanel->setObjectName(QStringLiteral("CheckPanel"));
    auto* cp = new QVBoxLayout(CheckPanel);
    auto* typeBox = new QGroupBox(QStringLiteral("Тип чека "), CheckPanel);
    auto* tb = new QVBoxLayout(typeBox);
    // The ids run from 1 to 6 in the order of the list and are stored in PSA_CHE_TYPE. Inserting
    // or moving a title would change what the stored numbers select.
    CheTypeRG = new QButtonGroup(this);
    const QStringList types{QStringLiteral("Чек продаж"),
                            QStringLiteral("-"), // the annulment of a sale
                            QStringLiteral("-"),
                            QStringLiteral("Чек внесения в кассу"),
                            QStringLiteral("Чек выплаты из кассы"),
                            QStringLiteral("Чек выплаты за возврат товара")};
    for (int i = 0; i < types.size(); ++i) {
        auto* rb = new QRadioButton(types[i], typeBox);
        rb->setObjectName(QStringLiteral("CheType%1RB").arg(i + 1));
        CheTypeRG->addButton(rb, i + 1);
        tb->addWidget(rb);
        // Id 3 keeps its place in the list though it cannot be chosen, so the ids after it do not
        // shift: the payout from the till remains 5.
        if (i == 2)
            rb->setEnabled(false);
    }
    cp->addWidget(typeBox);
    auto* cf = new QFormLayout;
    CheDivNuE = edit("CheDivNuE", true);
    ChePsaNuE = edit("ChePsaNuE");
    CheTextE = edit("CheTextE");
    CheSumE = edit("CheSumE", true);
    cf->addRow(QStringLiteral("Номер отдела:"), CheDivNuE);
    cf->addRow(QStringLiteral("Номер операции:"), ChePsaNuE);
    cf->addRow(QStringLiteral("Текст:"), CheTextE);
    cf->addRow(QStringLiteral("Сумма чека:"), CheSumE);
    cp->addLayout(cf);
    PrintCheckBtn = button("PrintCheckBtn", QStringLiteral("Печать чека"));
    cp->addWidget(PrintCheckBtn);
    cp->addStretch();
    CheckPanel->hide();
    top->addWidget(CheckPanel);

    // Hidden widgets keep working here: SimultCB still holds the state of the two link buttons,
    // and IncomeRB stays checked, so its toggled handler does not zero one of the two sides.
    if (!client) {
        for (QWidget* w : QList<QWidget*>{AccountGB, CheckBtn, CheckPanel, saldoL, SaldoE, IncomeRB,
                                          ExpenseRB, SimultCB, PayInnE, ChangeE})
            w->hide();
        // Income and expense side by side, the expense in the same two currencies.
        IncomeGB->setTitle(QStringLiteral("Доход :"));
        ExpenseGB->setTitle(QStringLiteral("Расход "));
        ExpenseGB->show();
        // The labels are matched by their source text, so this has to run before LocalizeForm and
        // must follow a change of those captions in the grid above.
        for (QLabel* l : IncomeGB->findChildren<QLabel*>())
            if (l->text() == u"Наличными:" || l->text() == u"Сдача:")
                l->hide();
    }
    resize(client ? 660 : 560, 0);

    // Reactions.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // CheckAndLock reads this flag to decide whether to prepare a receipt; a plain OK stores
        // the row without printing.
        FReceiptPressed = false;
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // The flag is cleared first so that the cancel handler finds no unsaved change.
        SetChanged(false);
        CancelBtnClick();
    });
    connect(PrintCheckBtn, &QPushButton::clicked, this, &TPsaForm::PrintCheckBtnClick);
    // activated fires for a choice made by the user, not for setCurrentIndex, so loading a row
    // does not replace its sums with proposed ones.
    connect(TypeCB, &QComboBox::activated, this, [this] {
        PsaPayRGChange();
        Edited();
    });
    connect(CurKreCB, &QComboBox::activated, this, [this] { CurrencyChosen(true); });
    connect(CurDebCB, &QComboBox::activated, this, [this] { CurrencyChosen(false); });
    for (auto [expense, income, kre] :
         {std::tuple{SurCurKreCB, CurKreCB, true}, {SurCurDebCB, CurDebCB, false}}) {
        // A change of the income box, by code or by hand, is copied to the expense box. A choice
        // in the expense box is copied back and then treated as a choice in the income box. As
        // setCurrentIndex does not emit activated, the two cannot drive each other in a circle.
        connect(income, &QComboBox::currentIndexChanged, expense, &QComboBox::setCurrentIndex);
        connect(expense, &QComboBox::activated, this, [this, income, kre](int i) {
            income->setCurrentIndex(i);
            CurrencyChosen(kre);
        });
    }
    for (QPushButton* b : {LinkBtn, LinkSurBtn}) {
        // SimultCB holds the state. A checkable button flips itself before it reports the click,
        // and the toggled signal then sets both buttons to the box's state, so the three end up
        // alike.
        connect(b, &QPushButton::clicked, SimultCB, &QCheckBox::toggle);
        connect(SimultCB, &QCheckBox::toggled, b, &QPushButton::setChecked);
    }
    connect(pmtBtn, &QPushButton::clicked, this, &TPsaForm::PmtSelBtnClick);
    connect(PmtCB, &QComboBox::activated, this, &TPsaForm::PmtChosen);
    // The rate of a sum in USD and the USD rate are one number, so typing either fills the other.
    // textEdited is not emitted by setText, which stops the copying after one step. With both sums
    // in USD, typing the USD rate updates both rate fields.
    connect(RateKreE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (CurKreCB->currentData().toDouble() == PsaUsdCurrencyNo)
            UsdRateE->setText(t);
    });
    connect(RateDebE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (CurDebCB->currentData().toDouble() == PsaUsdCurrencyNo)
            UsdRateE->setText(t);
    });
    connect(UsdRateE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (CurKreCB->currentData().toDouble() == PsaUsdCurrencyNo)
            RateKreE->setText(t);
        if (CurDebCB->currentData().toDouble() == PsaUsdCurrencyNo)
            RateDebE->setText(t);
    });
    connect(RatesBtn, &QPushButton::clicked, this, [this] {
        RefreshRateBtnClick();
        Edited();
    });
    connect(CheckCB, &QCheckBox::clicked, this, [this] {
        CheckCBClick();
        Edited();
    });
    // With the link on, typing 500 as charged puts 500 into the paid amount, whose textChanged
    // handler passes it on to the cash handed in. The link works one way: typing the paid amount
    // leaves the charged one alone.
    connect(SumKreE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (SimultCB->isChecked())
            SumDebE->setText(t);
    });
    connect(SurKreE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (SimultCB->isChecked())
            SurDebE->setText(t);
    });
    // textChanged is used so that sums set from code count too. The cash handed in follows the
    // paid amount until the cashier types another figure after it. The FLoading test keeps a
    // stored cash amount from being overwritten when a row is opened, and an empty paid amount
    // leaves the receipt sum as it is.
    connect(SumDebE, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FLoading || FMode != TPsaMode::Client)
            return;
        PayInnE->setText(t);
        if (!t.trimmed().isEmpty())
            CheSumE->setText(
                MoneyText(ReceiptSumFor(CheTypeRG->checkedId(), Amount(SumDebE), Amount(CheSumE))));
    });
    // 1000 handed in against 850 paid gives a change of 150.00, and too little cash gives a
    // negative figure. While either field is empty or unreadable, the last change stays on screen.
    connect(PayInnE, &QLineEdit::textChanged, this, [this] {
        bool ok1 = true, ok2 = true;
        const double inn = Amount(PayInnE, &ok1), deb = Amount(SumDebE, &ok2);
        if (ok1 && ok2 && !PayInnE->text().trimmed().isEmpty() &&
            !SumDebE->text().trimmed().isEmpty())
            ChangeE->setText(MoneyText(inn - deb));
    });
    // A client's operation is either income or expense, so the sums of the side going out of sight
    // are set to zero and cannot be stored unseen. Load also sets this off when it checks
    // ExpenseRB for an expense row.
    connect(IncomeRB, &QRadioButton::toggled, this, [this](bool income) {
        IncomeGB->setVisible(income);
        ExpenseGB->setVisible(!income);
        for (QLineEdit* e :
             income ? QList<QLineEdit*>{SurKreE, SurDebE} : QList<QLineEdit*>{SumKreE, SumDebE})
            e->setText(MoneyText(0));
        Edited();
    });
    connect(RefreshOpsBtn, &QPushButton::clicked, this, &TPsaForm::InitRefreshOps);
    // An account typed into a new operation: its state, and what is still due on it proposed.
    connect(OrdE, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when the field is merely left. Comparing with the account in
        // FState keeps an unchanged number from replacing the sums the user has typed.
        if (FMode != TPsaMode::Client || FLoading || AccountNo() == FState.AccountNo)
            return;
        // The decision to close belonged to the previous account and must not pass to the one just
        // typed.
        FClosedByHand = false;
        InitRefreshOps();
        // For a stored operation the new account's state is shown, but the operation's name and
        // sums stay as they are.
        if (Tag == 1 && AccountNo() > 0) {
            PaytNameE->setText(ProposeClientType(TypeCB->currentData().toString(),
                                                 PaymentDefaults(), FEdition, AccountNo())
                                   .Name);
            SetDebKre();
        }
    });
    connect(OrdPaidBtn, &QPushButton::clicked, this, &TPsaForm::OrdPaidBtnClick);
    connect(CheckBtn, &QPushButton::clicked, this, [this] {
        const bool open = !CheckPanel->isVisible();
        CheckPanel->setVisible(open);
        // Type 1 is proposed when no button is checked and the row stores no type. A stored type
        // that has no button is left as it is.
        if (open && !CheTypeRG->checkedButton() &&
            FUdi.FieldByName(QStringLiteral("PSA_CHE_TYPE")).AsInteger() == 0)
            CheTypeRGChange(1);
        resize(open ? 921 : 660, height());
        // The wider window stays inside the screen.
        if (const QScreen* s = screen()) {
            // If the window is wider than the screen, max keeps its left edge visible and lets the
            // right one run over.
            const QRect free = s->availableGeometry();
            if (frameGeometry().right() > free.right())
                move(std::max(free.left(), free.right() - frameGeometry().width()), y());
        }
    });
    // idClicked answers to the user's click, not to setChecked, so showing a stored type does not
    // refill the receipt fields of an existing row.
    connect(CheTypeRG, &QButtonGroup::idClicked, this, [this](int id) {
        CheTypeRGChange(id);
        Edited();
    });
    connect(ChePsaNuE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (CheTypeRG->checkedId() != 2)
            return;
        bool ok = false;
        const qint64 no = t.trimmed().toLongLong(&ok);
        const double paid = ok ? PaidAmountOf(double(no)) : 0;
        // An operation that paid 300 gives a receipt sum of 300.00 and a paid amount of -300.00.
        // The receipt sum is set first because the change of SumDebE runs a handler that passes
        // the current receipt sum to ReceiptSumFor.
        CheSumE->setText(MoneyText(paid));
        SumDebE->setText(MoneyText(-paid));
    });
}

void TPsaForm::PmtSelBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::PayMethod});
    if (!r.Ok)
        return;
    const int i = PmtCB->findData(r.Number(QStringLiteral("PMT_NO")));
    if (i < 0)
        return; // a form this user does not see
    // setCurrentIndex does not emit activated, so PmtChosen has to be called by hand.
    PmtCB->setCurrentIndex(i);
    PmtChosen();
}

// Follows a choice of payment method. For a client's cashless payment the organisation on the
// client's card replaces the one in the row. If the card has none, the user is told, and both the
// method and the row's organisation stay; CheckAndLock accepts a cashless operation only with an
// organisation.
void TPsaForm::PmtChosen()
{
    const double pmt = PmtCB->currentData().toDouble();
    if (FMode == TPsaMode::Client && PreDM() && pmt == PreDM()->BnlPmtNo) {
        // Cashless: the client's paying organisation pays.
        const double perOrg = SelectFloat(
            QStringLiteral("select PER_ORG_NO from PERSONS where PER_NO = :P"),
            {{QStringLiteral("P"), FUdi.FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat()}});
        if (perOrg == 0)
            ShowMessage(QStringLiteral("В карте клиента не определена Оплачивающая "
                                       "организация."));
        else {
            FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).SetAsFloat(perOrg);
            ShowNames();
        }
    }
    ApplyEnabling();
    Edited();
}

// Returns whether the card was stored, and false as well when there is nothing to open: another
// mode, no organisation or no UdiDM. The names are read again afterwards because the card may have
// changed the organisation's name.
bool TPsaForm::UpdOrgBtnClick()
{
    const double org = FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat();
    if (FMode != TPsaMode::Client || org == 0 || !UdiDM())
        return false;
    const bool stored = RunOrgCard(UdiDM()->Query(QStringLiteral("UdiOrgQuery")), nullptr, org);
    ShowNames();
    return stored;
}

// Takes the left-button release on the organisation's field and passes the rest to the base class.
// The enabled test keeps the card closed for a verified row, whose fields are disabled.
bool TPsaForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OrgE && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && OrgE->isEnabled()) {
        UpdOrgBtnClick();
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

bool TPsaForm::ReadOnlyUser() const
{
    return HasUserFunction(PsaRight::ReadOnly);
}

// Empty text gives 0 with ok set to true; "abc" gives 0 with ok set to false. A caller that must
// tell an empty field from a typed zero has to look at the text as well.
double TPsaForm::Amount(QLineEdit* e, bool* ok) const
{
    const std::optional<double> v = TextToFloat(e->text().trimmed());
    if (ok)
        *ok = e->text().trimmed().isEmpty() || v.has_value();
    return v.value_or(0);
}

// Tries the full format first and then a date alone, which counts as midnight. The result can be
// invalid, and CheckAndLock refuses that before Store writes it.
QDateTime TPsaForm::DateValue() const
{
    QDateTime d = QDateTime::fromString(DateE->text().trimmed(), DateFormat);
    if (!d.isValid())
        d = QDateTime(ParseDateText(DateE->text().trimmed()), QTime(0, 0));
    return d;
}

// Returns -1, not 0, for an empty, unreadable, zero or negative number. Callers test for a value
// above 0, and Store writes 0 to the row when there is no account.
double TPsaForm::AccountNo() const
{
    bool ok = false;
    const double v = OrdE->text().trimmed().toDouble(&ok);
    return ok && v > 0 ? v : -1;
}

// Marks the row as changed unless showEvent is still filling the widgets, when the signals come
// from code and not from the user.
void TPsaForm::Edited()
{
    if (!FLoading)
        SetChanged(true);
}

// Fills the form on the first show; later shows stop at FLoaded. The boxes come first because Load
// selects their rows with findData and would find nothing in empty ones. FLoading stays on nearly
// to the end, so the signals raised by the filling neither mark the row as changed nor overwrite
// the stored cash amount.
void TPsaForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    if (FLoaded)
        return;
    FLoaded = true;
    FLoading = true;
    FillCombo(TypeCB, QStringLiteral("select * from PAYTYPES order by PTY_NO"),
              QStringLiteral("PTY_CODE"), QStringLiteral("PTY_NAME"));
    const QString curSql = QStringLiteral("select * from CURRENCY order by CURRENCY_NO");
    FillCombo(CurKreCB, curSql, QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"));
    FillCombo(CurDebCB, curSql, QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"));
    // Payment method 121 offered only to users who may see it; the row's own is shown all the
    // same (Load).
    FillCombo(PmtCB,
              HasUserFunction(PsaRight::SeeHidden)
                  ? QStringLiteral("select * from PAYMETHODS order by PMT_NO")
                  : QStringLiteral("select * from PAYMETHODS where PMT_NO <> 121 order by PMT_NO"),
              QStringLiteral("PMT_NO"), QStringLiteral("PMT_NAME"));
    // A Tag of 1 marks a row being inserted, which gets defaults. Otherwise the row is loaded and
    // its texts are kept for the audit entry.
    if (Tag == 1)
        InitNewOperation();
    else
        RememberOldValues();
    ShowNames();
    if (FMode == TPsaMode::Client) {
        // The account has to be read before SetDebKre, which copies its sums from FState.
        InitRefreshOps();
        if (Tag == 1 && AccountNo() > 0)
            SetDebKre();
        // A new cashless payment of a client starts with 0.00 paid, whatever was proposed. This
        // follows SetDebKre, which would otherwise overwrite the zero.
        if (Tag == 1 && PreDM() && PreDM()->BnlPmtNo != 0 &&
            PmtCB->currentData().toDouble() == PreDM()->BnlPmtNo &&
            FUdi.FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat() != 0)
            SumDebE->setText(MoneyText(0));
        // An operation that opens with an account keeps it; a number can be typed only where there
        // was none.
        OrdE->setReadOnly(AccountNo() > 0);
        const double saldo = PaymentDefaults().ClientSaldoRub;
        SaldoE->setText(MoneyText(saldo));
        SaldoE->setStyleSheet(saldo >= 0 ? Green : Red);
        // A type that no button stands for (rows come by exchange and transfer) checks none.
        if (QAbstractButton* b =
                CheTypeRG->button(FUdi.FieldByName(QStringLiteral("PSA_CHE_TYPE")).AsInteger()))
            b->setChecked(true);
    }
    // One call here covers the whole loading, as ShowAccountPaidState skips its own while FLoading
    // is on.
    ApplyEnabling();
    FLoading = false;
    // An organisation's operation, new or existing, is stored by OK as it stands.
    if (FMode == TPsaMode::Organisation)
        SetChanged(true);
}

// Writes the defaults into FUdi, shows them with Load, and then puts the current rates and the
// type's proposal on top. The order matters: Load sets the rate and sum fields from the row and
// would wipe out both if it came later.
void TPsaForm::InitNewOperation()
{
    const TPaymentDefaults& d = PaymentDefaults();
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    f("PSA_DATE").SetAsDateTime(ServerNow());
    f("PSA_CHECK").SetAsFloat(0);
    if (FMode == TPsaMode::Organisation) {
        for (const char* n : {"PSA_PER_NO", "PSA_DOC_NO", "PSA_MED_NO"})
            f(n).SetAsFloat(0);
        f("PSA_ORG_NO").SetAsFloat(FOrgNo);
        f("PSA_PMT_NO").SetAsFloat(PreDM() ? PreDM()->BnlPmtNo : 0);
    } else {
        f("PSA_PER_NO").SetAsFloat(d.PerNo);
        f("PSA_DOC_NO").SetAsFloat(d.DocNo);
        f("PSA_MED_NO").SetAsFloat(d.MedNo);
        f("PSA_ME3_NO").SetAsFloat(d.Me3No);
        f("PSA_ME4_NO").SetAsFloat(d.Me4No);
        f("PSA_DIV_NO").SetAsFloat(d.DivNo);
        f("PSA_ORD_NO").SetAsFloat(d.OrdNo);
        // The method preset for the client comes first, then the one from PreDM, then 0 for none.
        f("PSA_PMT_NO").SetAsFloat(d.PmtNo != 0 ? d.PmtNo : (PreDM() ? PreDM()->PmtNo : 0));
        f("PSA_ORG_NO").SetAsFloat(d.OrgNo);
    }
    // A client's operation starts with the currencies held in PaymentDefaults, where
    // CurrencyChosen puts the user's choice. Without one, and for an organisation, it starts with
    // the calculation currency.
    double kre = FMode == TPsaMode::Client && d.CurKreNo > 0 ? d.CurKreNo : PsaCalcCurrencyNo();
    double deb = FMode == TPsaMode::Client && d.CurDebNo > 0 ? d.CurDebNo : PsaCalcCurrencyNo();
    // A currency missing from the list would leave the box without a selection, so the base
    // currency takes its place. The test needs the boxes filled beforehand, as showEvent does.
    if (CurKreCB->findData(kre) < 0)
        kre = PsaBaseCurrencyNo();
    if (CurDebCB->findData(deb) < 0)
        deb = PsaBaseCurrencyNo();
    f("PSA_CUR_NO_KRE").SetAsFloat(kre);
    f("PSA_CUR_NO_DEB").SetAsFloat(deb);
    Load();
    RefreshRateBtnClick();
    QString type = QStringLiteral("P");
    // Under this right the type starts as R and the box is locked. A preset type is tested
    // afterwards and therefore replaces even R, though the box stays locked.
    if (FMode == TPsaMode::Client && HasUserFunction(PsaRight::PrepayOnly)) {
        type = QStringLiteral("R");
        TypeCB->setEnabled(false);
    }
    if (FMode == TPsaMode::Client && !d.PresetType.isEmpty())
        type = d.PresetType;
    ApplyType(type, true);
    SetChanged(true);
}

// Loads an existing row and keeps its date and sums as text before the user can touch them.
// AfterOk sets this text beside the new values in the audit entry.
void TPsaForm::RememberOldValues()
{
    Load();
    if (FMode == TPsaMode::Client) {
        setWindowTitle(windowTitle() + QStringLiteral(": ") +
                       PersonName(FUdi.FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat()));
        OldValues = QStringLiteral("<ДАТА1: ") + DateE->text() + QStringLiteral(" НАЧ1: ") +
                    SumKreE->text() + QStringLiteral(", ОПЛ1: ") + SumDebE->text() +
                    QStringLiteral(" >");
    } else {
        OldValues = QStringLiteral("< ") + DateE->text() + GetMes(1081) + SumKreE->text() +
                    GetMes(1082) + SumDebE->text() + QStringLiteral(" >");
    }
    // An existing operation counts as changed only when the user changes it.
    SetChanged(false);
}

// Copies FUdi to the widgets and expects the boxes to be filled already. A NULL amount shows as an
// empty field, not as 0.00; for the cash handed in and the change, Store turns an empty field back
// into NULL.
void TPsaForm::Load()
{
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    const auto money = [&f](const char* name) {
        return f(name).IsNull() ? QString() : MoneyText(f(name).AsFloat());
    };
    NoE->setText(KeyText(f("PSA_NO").AsFloat()));
    DateE->setText(f("PSA_DATE").AsDateTime().toString(DateFormat));
    TypeCB->setCurrentIndex(TypeCB->findData(f("PSA_PAYT_TYPE").AsString()));
    DocumentE->setText(f("PSA_DOCUMENT").AsString());
    SumKreE->setText(money("PSA_SUM_KRE"));
    SumDebE->setText(money("PSA_SUM_DEB"));
    SurKreE->setText(money("PSA_SUR_KRE"));
    SurDebE->setText(money("PSA_SUR_DEB"));
    // Selecting the currency here also moves the matching expense box, through the connection made
    // in Build.
    CurKreCB->setCurrentIndex(CurKreCB->findData(f("PSA_CUR_NO_KRE").AsFloat()));
    CurDebCB->setCurrentIndex(CurDebCB->findData(f("PSA_CUR_NO_DEB").AsFloat()));
    RateKreE->setText(f("PSA_CUR_RATE_KRE").AsString());
    RateDebE->setText(f("PSA_CUR_RATE_DEB").AsString());
    UsdRateE->setText(f("PSA_USD_RATE").AsString());
    OrdE->setText(f("PSA_ORD_NO").AsFloat() > 0 ? KeyText(f("PSA_ORD_NO").AsFloat()) : QString());
    ShowPayMethod(PmtCB, f("PSA_PMT_NO").AsFloat());
    PaytNameE->setText(f("PSA_PAYT_NAME").AsString());
    TextE->setPlainText(f("PSA_TEXT").AsString());
    // Setting the cash recalculates the change from it, so the stored change is set second and has
    // the last word.
    PayInnE->setText(money("PSA_PAYINN"));
    ChangeE->setText(money("PSA_CHANGE"));
    CheDivNuE->setText(f("PSA_CHE_DIV_NU").IsNull() ? QStringLiteral("1")
                                                    : f("PSA_CHE_DIV_NU").AsString());
    ChePsaNuE->setText(f("PSA_CHE_PSA_NU").AsString());
    CheTextE->setText(f("PSA_CHE_TEXT").AsString());
    CheSumE->setText(money("PSA_CHE_SUM"));
    CheckCB->setChecked(f("PSA_CHECK").AsInteger() == 1);
    if (FMode == TPsaMode::Organisation) {
        LongE->clear();
        const QByteArray text = f("PSA_LONG").AsBytes();
        if (!text.isEmpty())
            BlobToRichText(text, LongE->document());
        // The rest chooses between income and expense, which an organisation's operation shows
        // side by side.
        return;
    }
    // Store writes 0 for an unused side, so being filled is not enough: a row opens on the expense
    // side when one of its expense sums differs from zero.
    if (!f("PSA_SUR_KRE").IsNull() || !f("PSA_SUR_DEB").IsNull())
        if (f("PSA_SUR_KRE").AsFloat() != 0 || f("PSA_SUR_DEB").AsFloat() != 0)
            ExpenseRB->setChecked(true);
}

// Reads the names for the keys now in FUdi, so code that changes a key directly calls this
// afterwards. For an organisation's operation the name comes from FOrgNo, not from the row.
void TPsaForm::ShowNames()
{
    const auto key = [this](const char* name) {
        return FUdi.FieldByName(QLatin1String(name)).AsFloat();
    };
    Doc1E->setText(PersonName(key("PSA_DOC_NO")));
    Doc2E->setText(PersonName(key("PSA_MED_NO")));
    Doc3E->setText(PersonName(key("PSA_ME3_NO")));
    Doc4E->setText(PersonName(key("PSA_ME4_NO")));
    PatE->setText(PersonName(key("PSA_PER_NO")));
    const double org = FMode == TPsaMode::Organisation ? FOrgNo : key("PSA_ORG_NO");
    const QString orgName =
        org == 0 ? QString()
                 : SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :O"),
                             {{QStringLiteral("O"), org}});
    OrgE->setText(orgName);
    DivE->setText(
        key("PSA_DIV_NO") == 0
            ? QString()
            : SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :D"),
                        {{QStringLiteral("D"), key("PSA_DIV_NO")}}));
    if (FMode == TPsaMode::Organisation)
        setWindowTitle(QStringLiteral("Платежная операция по организации: ") + orgName);
}

// Copies the widgets to FUdi. It belongs after the checks, because Amount turns unreadable text
// into 0 without a word. The keys chosen with the pickers are in the row already, and PSA_ORG_NO
// is written here for an organisation's operation only.
void TPsaForm::Store()
{
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    const auto money = [this](QLineEdit* e) { return RoundMoney(Amount(e)); };
    f("PSA_DATE").SetAsDateTime(DateValue());
    f("PSA_PAYT_TYPE").SetAsString(TypeCB->currentData().toString());
    f("PSA_DOCUMENT").SetAsString(DocumentE->text());
    f("PSA_SUM_KRE").SetAsFloat(money(SumKreE));
    f("PSA_SUM_DEB").SetAsFloat(money(SumDebE));
    f("PSA_CUR_NO_KRE").SetValue(CurKreCB->currentData());
    f("PSA_CUR_NO_DEB").SetValue(CurDebCB->currentData());
    // Rates are stored as typed; rounding them like the sums would change later conversions.
    f("PSA_CUR_RATE_KRE").SetAsFloat(Amount(RateKreE));
    f("PSA_CUR_RATE_DEB").SetAsFloat(Amount(RateDebE));
    f("PSA_USD_RATE").SetAsFloat(Amount(UsdRateE));
    // AccountNo gives -1 for no account, while the row holds 0.
    f("PSA_ORD_NO").SetAsFloat(std::max(0.0, AccountNo()));
    f("PSA_PMT_NO").SetValue(PmtCB->currentData());
    f("PSA_PAYT_NAME").SetAsString(PaytNameE->text());
    f("PSA_TEXT").SetAsString(TextE->toPlainText());
    f("PSA_CHECK").SetAsInteger(CheckCB->isChecked() ? 1 : 0);
    f("PSA_SUR_KRE").SetAsFloat(money(SurKreE));
    f("PSA_SUR_DEB").SetAsFloat(money(SurDebE));
    if (FMode == TPsaMode::Organisation) {
        f("PSA_ORG_NO").SetAsFloat(FOrgNo);
        // An empty document clears the column instead of storing the RTF of an empty text, and
        // Load then has nothing to decode.
        if (LongE->document()->isEmpty())
            f("PSA_LONG").Clear();
        else
            f("PSA_LONG").SetValue(DocumentToRtf(LongE->document()));
        return;
    }
    // An empty field clears the column rather than writing 0, so the next Load shows it empty
    // again.
    if (PayInnE->text().trimmed().isEmpty())
        f("PSA_PAYINN").Clear();
    else
        f("PSA_PAYINN").SetAsFloat(money(PayInnE));
    if (ChangeE->text().trimmed().isEmpty())
        f("PSA_CHANGE").Clear();
    else
        f("PSA_CHANGE").SetAsFloat(money(ChangeE));
    // checkedId is -1 when no type is chosen, and the receipt columns then keep what they held.
    if (CheTypeRG->checkedId() > 0) {
        f("PSA_CHE_TYPE").SetAsInteger(CheTypeRG->checkedId());
        f("PSA_CHE_TEXT").SetAsString(CheTextE->text());
        f("PSA_CHE_SUM").SetAsFloat(money(CheSumE));
        f("PSA_CHE_DIV_NU").SetAsFloat(1);
        f("PSA_CHE_PSA_NU").SetAsFloat(ChePsaNuE->text().trimmed().toLongLong());
    }
}

// --- the text of an organisation's operation -----------------------------------------------------

QWidget* TPsaForm::BuildTextTab()
{
    // Called for an organisation's operation only. LongE is created here, so the four commands
    // that work on it can be reached in that mode alone.
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("TextPC"));
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("TextTS"));
    auto* l = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    // One entry per button, in the order shown; Click is a member function pointer that connect
    // takes as it is. The texts are plain char strings in UTF-8, hence fromUtf8 below.
    const struct
    {
        const char* Name;
        const char* Text;
        const char* Hint;
        void (TPsaForm::*Click)();
    } commands[] = {
        {"TemplateBtn", "Открыть шаблон...", "Открыть шаблон и заполнить шаблонные поля",
         &TPsaForm::TemplateBtnClick},
        {"FillBtn", "Заполнить поля...", "Заполнить шаблонные поля значениями из базы данных",
         &TPsaForm::FillBtnClick},
        {"PreviewBtn", "Просмотр...", "", &TPsaForm::PreviewBtnClick},
        {"PrintBtn", "Печать...", "", &TPsaForm::PrintBtnClick},
    };
    for (const auto& c : commands) {
        auto* b = new QPushButton(QString::fromUtf8(c.Text), page);
        b->setObjectName(QLatin1String(c.Name));
        b->setToolTip(QString::fromUtf8(c.Hint));
        connect(b, &QPushButton::clicked, this, c.Click);
        tools->addWidget(b);
    }
    tools->addStretch();
    l->addLayout(tools);
    LongE = new QTextEdit(page);
    LongE->setObjectName(QStringLiteral("LongE"));
    LongE->setMinimumHeight(110);
    connect(LongE, &QTextEdit::textChanged, this, [this] { Edited(); });
    l->addWidget(LongE, 1);
    pages->addTab(page, QStringLiteral("Текст "));
    return pages;
}

// A cancelled pick and a refused question both leave before the text is touched. After the
// replacement the template's fields are filled at once, so the user need not press the second
// button.
void TPsaForm::TemplateBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    if (!r.Ok || !AskYesNo(QStringLiteral("Текст формы платежной операции будет ПОЛНОСТЬЮ ЗАМЕНЕН "
                                          "текстом из выбранного шаблона. Продолжить работу?")))
        return;
    LongE->clear();
    const QByteArray text = r.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray();
    if (!text.isEmpty())
        BlobToRichText(text, LongE->document());
    FillBtnClick();
}

void TPsaForm::FillBtnClick()
{
    TLibDM* lib = LibDM();
    // Without LibDM the text keeps its unfilled fields.
    if (!lib)
        return;
    const auto key = [this](const char* name) {
        return FUdi.FieldByName(QLatin1String(name)).AsFloat();
    };
    // The operation as the window shows it: its client, the typed course, its organisation.
    lib->FillRVTemplate(LongE, key("PSA_PER_NO"), std::max(0.0, AccountNo()), key("PSA_NO"), FOrgNo,
                        0, 0, 0, 0);
    Edited();
}

void TPsaForm::PreviewBtnClick()
{
    PreviewRichEdit(LongE);
}

void TPsaForm::PrintBtnClick()
{
    // The printout is titled with the operation's name or, if that is empty, with the window's
    // title.
    PrintRichEdit(LongE, PaytNameE->text().isEmpty() ? windowTitle() : PaytNameE->text());
}

// --- types ---------------------------------------------------------------------------------------

void TPsaForm::PsaPayRGChange()
{
    // Choosing a type asks for its proposal, so sums and a name typed before are replaced.
    ApplyType(TypeCB->currentData().toString(), true);
}

// With propose off, only the type, the enabling and the colours are set, which is how
// ApplyEnabling restores a type's locks without losing typed sums. With it on, the sums and the
// name are overwritten, and for a client the organisation too if the proposal carries one.
void TPsaForm::ApplyType(const QString& type, bool propose)
{
    TypeCB->setCurrentIndex(TypeCB->findData(type));
    TPsaProposal p;
    if (FMode == TPsaMode::Organisation)
        p = ProposeOrgType(type, UdiDM() ? UdiDM()->NewSumPay : 0);
    else
        p = ProposeClientType(type, PaymentDefaults(), FEdition, AccountNo());
    if (propose) {
        SumKreE->setText(MoneyText(p.SumKre));
        SumDebE->setText(MoneyText(p.SumDeb));
        PaytNameE->setText(p.Name);
        // A negative OrgNo means that the type leaves the organisation alone, while 0 clears it.
        if (p.OrgNo >= 0 && FMode == TPsaMode::Client) {
            FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).SetAsFloat(p.OrgNo);
            ShowNames();
        }
    }
    // The proposal says which of the two sums the type uses. The other one is locked and loses its
    // colour, but Store still writes its value.
    SumKreE->setEnabled(p.KreOn);
    SumDebE->setEnabled(p.DebOn);
    SumKreE->setStyleSheet(p.KreOn ? QStringLiteral("background: #d8eeda;") : QString());
    SumDebE->setStyleSheet(p.DebOn ? QStringLiteral("background: #b6dfb9;") : QString());
    if (propose)
        (p.KreOn ? SumKreE : SumDebE)->setFocus();
}

// Replaces the three rates, typed ones included, with the current ones. setText does not mark the
// row as changed, so the button's handler calls Edited, and InitNewOperation sets the flag itself.
void TPsaForm::RefreshRateBtnClick()
{
    RateKreE->setText(RateText(CurrencyRateOf(CurKreCB->currentData().toDouble())));
    RateDebE->setText(RateText(CurrencyRateOf(CurDebCB->currentData().toDouble())));
    UsdRateE->setText(RateText(CurrencyRateOf(PsaUsdCurrencyNo)));
}

void TPsaForm::CurrencyChosen(bool kre)
{
    QComboBox* combo = kre ? CurKreCB : CurDebCB;
    const double cur = combo->currentData().toDouble();
    const QString rate = RateText(CurrencyRateOf(cur));
    (kre ? RateKreE : RateDebE)->setText(rate);
    // The rate of a USD sum and the USD rate have to agree, so the choice of USD fills both
    // fields.
    if (cur == PsaUsdCurrencyNo)
        UsdRateE->setText(rate);
    // A client's choice is kept in PaymentDefaults, where InitNewOperation looks for it. The
    // charge currency is also the one the account is shown in, so changing it reads the account
    // again; the payment currency has no such effect.
    if (FMode == TPsaMode::Client) {
        (kre ? PaymentDefaults().CurKreNo : PaymentDefaults().CurDebNo) = cur;
        if (kre)
            InitRefreshOps();
    }
    Edited();
}

// --- the account ---------------------------------------------------------------------------------

void TPsaForm::InitRefreshOps()
{
    // Refreshes the figures and the list together. The checks on OK call ReadAccountState alone
    // and leave the list to Validate.
    ReadAccountState();
    FillOps();
}

// Reads and shows the figures but not the operations. FOpsStale records that the grid may no
// longer match them, and FillOps clears it.
void TPsaForm::ReadAccountState()
{
    FState = AccountStateOf(AccountNo(), CurKreCB->currentData().toDouble());
    FOpsStale = true;
    ShowAccountState();
}

// Rebuilds the grid from nothing, with the sums converted to the charge currency. Without an
// account the grid ends up empty.
void TPsaForm::FillOps()
{
    FOpsStale = false;
    const double account = AccountNo();
    const double viewCur = CurKreCB->currentData().toDouble();
    // With sorting on, setting a cell in the sorted column would move the row at once, and the
    // remaining cells would land in another row.
    OpssDBG->setSortingEnabled(false);
    OpssDBG->setRowCount(0);
    if (account > 0) {
        const TPsaView view = PsaViewOf(viewCur);
        TQuery q(&RequireMainDatabase());
        // The fields are read by position because both currency joins return a column named
        // CUR_DENOTE, so a column added in the middle shifts the numbers below. coalesce keeps the
        // rows without an organisation, which a comparison with NULL would drop; rows of
        // organisation 10 are left out.
        q.SetSql(QStringLiteral(
            "select PSA_NO, PSA_DATE, PSA_PAYT_NAME, PSA_SUM_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
            "PSA_CUR_RATE_DEB, PSA_USD_RATE, PMT_NAME, PER_FULL_NAME, PSA_ORD_NO, ORG_NAME, "
            "PSA_DOC_NO, PSA_MED_NO, K.CUR_DENOTE, D.CUR_DENOTE, PSA_PER_NO, PSA_ORG_NO, "
            "PSA_CUR_NO_KRE, PSA_CUR_NO_DEB "
            "from PATSALDO join CURRENCY D on (PSA_CUR_NO_DEB = D.CURRENCY_NO) join CURRENCY K on "
            "(PSA_CUR_NO_KRE = K.CURRENCY_NO) left join ORGANIZATIONS on (PSA_ORG_NO = ORG_NO) "
            "left join PERSONS on (PSA_PER_NO = PER_NO) left join PAYMETHODS on (PSA_PMT_NO = "
            "PMT_NO) where (PSA_ORD_NO = :O) and (coalesce(PSA_ORG_NO, 0) <> 10) order by "
            "PSA_DATE desc, PSA_NO desc"));
        q.SetParam(QStringLiteral("O"), account);
        SetReadWhole(q, true); // the account's operations all go into the grid
        const auto key = [&q](int i) {
            return q.Fields(i).IsNull() ? QString() : KeyText(q.Fields(i).AsFloat());
        };
        for (q.Open(); !q.Eof(); q.Next()) {
            const int row = OpssDBG->rowCount();
            OpssDBG->insertRow(row);
            const double sumKre = q.Fields(3).AsFloat(), sumDeb = q.Fields(5).AsFloat();
            const double usdRate = q.Fields(7).AsFloat();
            // PsaInView may give no value, in which case the cell stays blank and sorts as 0.
            const std::optional<double> kre =
                PsaInView(view, sumKre, q.Fields(18).AsFloat(), q.Fields(4).AsFloat(), usdRate);
            const std::optional<double> deb =
                PsaInView(view, sumDeb, q.Fields(19).AsFloat(), q.Fields(6).AsFloat(), usdRate);
            const QString kreText = kre ? MoneyText(*kre) : QString();
            const QString debText = deb ? MoneyText(*deb) : QString();
            // The computed sums in the view currency, the row's links, then its raw sums.
            const QStringList cells{KeyText(q.Fields(0).AsFloat()),
                                    q.Fields(1).AsDateTime().toString(DateFormat),
                                    q.Fields(2).AsString(),
                                    kreText,
                                    debText,
                                    CurKreCB->currentText(),
                                    q.Fields(8).AsString(),
                                    q.Fields(9).AsString(),
                                    key(10),
                                    q.Fields(11).AsString(),
                                    key(12),
                                    key(13),
                                    MoneyText(sumKre),
                                    q.Fields(14).AsString(),
                                    MoneyText(sumDeb),
                                    q.Fields(15).AsString(),
                                    RateText(usdRate),
                                    key(16),
                                    key(17)};
            // Numbers and dates sort as such when a title is clicked.
            QVariantList keys;
            // The keys start as the cell texts; the number and date columns are then replaced by
            // raw values, so that 1000 sorts after 200.
            for (const QString& c : cells)
                keys << c;
            keys[0] = q.Fields(0).AsFloat();
            keys[1] = q.Fields(1).AsDateTime();
            keys[3] = kre.value_or(0);
            keys[4] = deb.value_or(0);
            // Pairs of grid column and query field: column 8 shows the account from field 10,
            // column 17 the client from field 16.
            for (const auto& [column, field] :
                 {std::pair{8, 10}, {10, 12}, {11, 13}, {17, 16}, {18, 17}})
                keys[column] = q.Fields(field).AsFloat();
            keys[12] = sumKre;
            keys[14] = sumDeb;
            keys[16] = usdRate;
            // setItem hands the cell over to the grid, which deletes it when the rows are cleared.
            for (int c = 0; c < cells.size(); ++c)
                OpssDBG->setItem(row, c, new TSortItem(cells[c], keys[c]));
        }
    }
    // Switching sorting on again sorts at once by the header's current column, which can override
    // the order of the statement.
    OpssDBG->setSortingEnabled(true);
}

void TPsaForm::ShowAccountState()
{
    TotalL->setText(MoneyText(FState.Total));
    ChargedL->setText(MoneyText(FState.Charged));
    PaidL->setText(MoneyText(FState.Paid));
    UnderL->setText(MoneyText(FState.Undercharged));
    RemainL->setText(MoneyText(FState.Remaining));
    // The signs are tested in kopecks, so that a rounding tail in a double does not turn a settled
    // account red.
    UnderL->setStyleSheet(Kopecks(FState.Undercharged) > 0 ? Red : Green);
    RemainL->setStyleSheet(Kopecks(FState.Remaining) > 0 ? Red : Green);
    const double saldo = PaymentDefaults().ClientSaldoRub;
    // Shows the part of the remaining sum that the client's saldo does not cover: a saldo of 300
    // against 500 gives 200.00, a saldo of 800 gives 0.00. Without a positive saldo the caption
    // and the figure are hidden.
    const double diff = saldo - FState.Remaining;
    DiffCapL->setVisible(saldo > 0);
    DiffL->setVisible(saldo > 0);
    DiffL->setText(MoneyText(diff >= 0 ? 0 : -diff));
    ShowAccountPaidState();
}

// An account closed by hand is shown as closed although the closing is written on OK. A number
// below 0 means no account and leaves the text blank. While the form is loading, ApplyEnabling is
// left to showEvent.
void TPsaForm::ShowAccountPaidState()
{
    if (FState.AccountNo < 0) {
        StateL->clear();
    } else {
        const bool closed = FState.Closed || FClosedByHand;
        StateL->setText(closed ? QStringLiteral("Закрыт") : QStringLiteral("Открыт"));
        StateL->setStyleSheet(closed ? Green : Red);
    }
    if (FLoaded && !FLoading)
        ApplyEnabling();
}

// Proposes what is still due on the account, so FState has to be fresh; both callers run
// InitRefreshOps first.
void TPsaForm::SetDebKre()
{
    SumKreE->setText(MoneyText(FState.Undercharged));
    SumDebE->setText(MoneyText(FState.Remaining));
}

void TPsaForm::OrdPaidBtnClick()
{
    // The closing is written with the operation on OK, in its transaction.
    if (!ConfirmCloseAccount(AccountNo(), DateValue(), DateE->text()))
        return;
    // CheckAndLock turns this into FCloseAccount, and AfterOk carries it out. The decision lives
    // in the form alone until then, so Cancel leaves the account open.
    FClosedByHand = true;
    SetChanged(true);
    ShowAccountPaidState();
}

// --- enabling -----------------------------------------------------------------------------------

void TPsaForm::CheckCBClick()
{
    // The tick locks or frees the fields at once, while its column is written by Store.
    ApplyEnabling();
}

// Works the state out from the beginning in layers: verification switches the input widgets on or
// off, then the type, the account and the user's rights narrow the result. The order matters
// because the first loop enables widgets that the later steps must lock again.
void TPsaForm::ApplyEnabling()
{
    // Verification first: a verified row keeps only OK and Cancel.
    const bool verified = CheckCB->isChecked();
    // findChildren goes down into nested panels. OK, Cancel and the verification box are passed
    // over because the steps below, or none at all, decide on them.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == OKBtn || w == CancelBtn || w == CheckCB)
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QPushButton*>(w) || qobject_cast<QRadioButton*>(w) ||
            qobject_cast<QCheckBox*>(w))
            w->setEnabled(!verified);
    }
    CheckCB->setStyleSheet(verified ? QStringLiteral("background: green; color: white;")
                                    : QString());
    // Setting and removing the tick take separate rights, so a user can verify a row and then be
    // unable to take it back.
    CheckCB->setEnabled((!verified && HasUserFunction(PsaRight::Verify)) ||
                        (verified && HasUserFunction(PsaRight::Unverify)));
    if (!verified) {
        // The type's sums, and the type combo under the prepayment-only right: locked for
        // every client operation, and for an organisation's existing one.
        ApplyType(TypeCB->currentData().toString(), false);
        if (HasUserFunction(PsaRight::PrepayOnly) && (FMode == TPsaMode::Client || Tag != 1))
            TypeCB->setEnabled(false);
        // The loop above has just enabled this button, which Build had switched off.
        CheTypeRG->button(3)->setEnabled(false);
    }
    // The account: a closed one takes no operation.
    const bool closed = FMode == TPsaMode::Client && FState.AccountNo > 0 && FState.Closed;
    // FClosedByHand is not part of closed: OK has to stay available, as it is what stores that
    // closing.
    bool okOn = !closed;
    bool closeOn = !verified && FState.AccountNo > 0 && !FState.Closed && !FClosedByHand;
    // A stored operation can close the account when nothing is left to charge or to pay, to the
    // kopeck. A new one is spared this test, since its own sums may settle the rest.
    if (closeOn && Tag != 1 &&
        (Kopecks(FState.Undercharged) != 0 || Kopecks(FState.Remaining) != 0))
        closeOn = false;
    // Printing stores the row first, so a closed account blocks it just as it blocks OK.
    bool printOn = !verified && !closed && SparkReady();
    // Then the read-only right.
    if (ReadOnlyUser())
        okOn = closeOn = printOn = false;
    OKBtn->setEnabled(okOn);
    OrdPaidBtn->setEnabled(closeOn);
    PrintCheckBtn->setEnabled(printOn);
    // The organisation is required for the cashless payment form.
    QFont f = OrgL->font();
    // The same condition makes CheckAndLock demand an organisation, so the two have to change
    // together.
    const bool required =
        PreDM() && PreDM()->BnlPmtNo != 0 && PmtCB->currentData().toDouble() == PreDM()->BnlPmtNo;
    f.setBold(required);
    f.setUnderline(required);
    OrgL->setFont(f);
}

// --- the receipt --------------------------------------------------------------------------------

void TPsaForm::CheTypeRGChange(int type)
{
    QAbstractButton* b = CheTypeRG->button(type);
    // Type 3 cannot be chosen, and a number without a button has nothing to select.
    if (type == 3 || !b)
        return;
    // Needed when code and not a click calls this, as the receipt panel and CheckAndLock do with
    // type 1.
    b->setChecked(true);
    const TReceiptFields r =
        ReceiptForType(type, FUdi.FieldByName(QStringLiteral("PSA_NO")).AsFloat(), AccountNo(),
                       Amount(SumDebE), Amount(SumKreE));
    CheDivNuE->setText(QStringLiteral("1"));
    ChePsaNuE->setText(KeyText(r.PsaNu));
    ChePsaNuE->setStyleSheet(type == 2 ? QStringLiteral("background: #ffb0b0;") : QString());
    CheTextE->setText(r.Text);
    if (r.NameFollows)
        PaytNameE->setText(r.Text);
    // An amount the type leaves as it is keeps its text: rewriting the paid amount would also
    // rewrite the cash handed in that the cashier has typed after it.
    for (const auto& [e, v] : {std::pair{SumKreE, r.SumKre}, std::pair{SumDebE, r.SumDeb}}) {
        // "500" against a value of 500 stays as typed, and so does 1000 entered as cash handed in.
        // An empty or unreadable field is filled even when the value is 0, because Amount reads
        // both as 0.
        bool ok = false;
        if (e->text().trimmed().isEmpty() || Amount(e, &ok) != v || !ok)
            e->setText(MoneyText(v));
    }
    // Set last, because a change of SumDebE above has recalculated the receipt sum in its own
    // handler.
    CheSumE->setText(MoneyText(r.Sum));
}

// Goes through the ordinary OK, so a row refused by the checks gets no receipt. The flag is
// dropped afterwards so that a plain OK after a refusal does not print; the request itself travels
// in FAfter.
void TPsaForm::PrintCheckBtnClick()
{
    FReceiptPressed = true;
    OKBtnClick();
    FReceiptPressed = false;
}

// --- the store path -----------------------------------------------------------------------------

bool TPsaForm::Validate()
{
    // The checks read the account's state again (twice when it is locked for the payment); its
    // operations are listed again only when the editor stays open, as a refusal leaves it.
    const bool accepted = CheckAndLock();
    // A refusal over a badly filled field comes before the account is read, so the list is
    // normally still fresh then and is not read again.
    if (!accepted && FOpsStale)
        FillOps();
    return accepted;
}

// Goes from the field checks to the account checks, then to the lock and a second look, and calls
// Store last, so a refusal leaves the row without the widgets' values. For an account within an
// open transaction, success also means that the account is locked.
bool TPsaForm::CheckAndLock()
{
    const bool client = FMode == TPsaMode::Client;
    for (QLineEdit* e : {SumKreE, SumDebE, SurKreE, SurDebE, PayInnE, CheSumE})
        if (!ValidateMoneyEdit(e))
            return false;
    bool okKre = true, okDeb = true, okUsd = true, okSur1 = true, okSur2 = true, okRates = true;
    Amount(SumKreE, &okKre);
    Amount(SumDebE, &okDeb);
    Amount(SurKreE, &okSur1);
    Amount(SurDebE, &okSur2);
    Amount(RateKreE, &okRates);
    Amount(RateDebE, &okRates);
    const double usd = Amount(UsdRateE, &okUsd);
    const bool cashless =
        PreDM() && PreDM()->BnlPmtNo != 0 && PmtCB->currentData().toDouble() == PreDM()->BnlPmtNo;
    const double org = client ? FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat() : FOrgNo;
    // A client's sums may both be empty, since Amount accepts empty text; an organisation's
    // operation needs at least one of the first two. One chosen currency out of two is enough, and
    // the USD rate must be above 0.
    const bool filled =
        !PaytNameE->text().trimmed().isEmpty() && DateValue().isValid() && okUsd && usd > 0 &&
        okKre && okDeb && okSur1 && okSur2 && okRates && PmtCB->currentIndex() >= 0 &&
        (CurKreCB->currentIndex() >= 0 || CurDebCB->currentIndex() >= 0) &&
        (client || !(SumKreE->text().trimmed().isEmpty() && SumDebE->text().trimmed().isEmpty())) &&
        (!client || !cashless || org != 0);
    if (!filled) {
        ShowWarning(GetMes(client ? 1100 : 1087));
        return false;
    }
    // An earlier attempt may have been refused halfway; its closing and its print request must not
    // survive into this one.
    FCloseAccount = false;
    FAfter = {};
    if (!client) {
        if (ReadOnlyUser()) {
            ShowWarning(QStringLiteral("Ограничение доступа: Вам разрешен только просмотр "
                                       "платежных операций."));
            return false;
        }
        // An organisation's operation has no account state to check or lock, so it is stored right
        // after the field checks.
        Store();
        return true;
    }
    // The account as it stands now, so that a change made meanwhile elsewhere counts.
    ReadAccountState();
    TPsaStore s;
    s.IsNew = Tag == 1;
    s.Type = TypeCB->currentData().toString();
    s.Date = DateValue();
    s.AccountNo = AccountNo();
    s.SumKre = Amount(SumKreE);
    s.SumDeb = Amount(SumDebE);
    // Amount gives 0 for an empty field as well, so this keeps "nothing entered" apart from a
    // typed zero.
    s.DebFilled = !SumDebE->text().trimmed().isEmpty();
    s.Receipt = FReceiptPressed;
    // checkedId is -1 when no type is chosen; the checks get 0 instead.
    s.ReceiptType = std::max(0, CheTypeRG->checkedId());
    s.State = FState;
    s.State.Closed = FState.Closed || FClosedByHand; // closed by hand: nothing more to ask
    if (FReceiptPressed && CheTypeRG->checkedId() == 2) {
        const QString no = ChePsaNuE->text().trimmed();
        // An annulment needs the number of another operation and a sum other than zero, compared
        // in kopecks.
        if (no.isEmpty() || no == u"0" || Kopecks(Amount(CheSumE)) == 0) {
            ShowWarning(QStringLiteral("Укажите номер операции, которую вы хотите аннулировать."));
            return false;
        }
        // Compared as numbers, so leading zeros do not hide a match with the operation's own
        // number.
        if (no.toDouble() == FUdi.FieldByName(QStringLiteral("PSA_NO")).AsFloat()) {
            ShowWarning(QStringLiteral("Номер операции, которую вы хотите аннулировать, не "
                                       "должен совпадать с номером текущей операции."));
            return false;
        }
    }
    if (!CheckPsaStore(s, FCloseAccount))
        return false;
    // From here to the commit no other workstation pays or changes the account: what was checked
    // before the questions is read again under its lock, and checked again if it has changed.
    // A refusal gives the lock back at once, so that the dialog left open holds nobody up.
    if (TDatabase& db = RequireMainDatabase(); s.AccountNo > 0 && db.InTransaction()) {
        // Undoing to a savepoint drops the lock without losing what the transaction did before
        // this point.
        const QString unlocked = db.Savepoint();
        try {
            LockAccountForStore(s.AccountNo);
        } catch (const ELockBusy& e) {
            // The lock is given back before the message appears, so it is not held while the user
            // reads.
            db.RollbackToSavepoint(unlocked);
            ShowWarning(e.Message);
            return false;
        }
        // The course may have been taken into its editor on another workstation since this
        // editor opened: a payment then waits for it, as it would have been refused on opening.
        if (s.IsNew) {
            const double holder = OrderLockHolder(db, s.AccountNo);
            // A holder of 0 means nobody has the course open, and the user's own lock does not
            // stand in the way of a payment.
            if (holder != 0 && holder != MainState().UserNo) {
                db.RollbackToSavepoint(unlocked);
                IsOrderLocked(QStringLiteral("Ввод новых платежных операций по нему заблокирован."),
                              s.AccountNo);
                return false;
            }
        }
        // The state the user has just been asked about is kept for comparison. If the reading
        // under the lock is the same, no question is put twice.
        const TAccountState checked = FState;
        ReadAccountState();
        if (!SameAccountState(checked, FState)) {
            s.State = FState;
            s.State.Closed = FState.Closed || FClosedByHand;
            if (!CheckPsaStore(s, FCloseAccount)) {
                db.RollbackToSavepoint(unlocked);
                return false;
            }
        }
        // Releasing the savepoint keeps the account's lock, which now lasts as long as the
        // transaction.
        db.ReleaseSavepoint(unlocked);
    }
    // An account closed by hand here but found closed already when read again is not closed a
    // second time.
    if (FClosedByHand && AccountNo() > 0 && !FState.Closed)
        FCloseAccount = true;
    if (FReceiptPressed) {
        // A receipt without a chosen type is printed as type 1. This comes before FAfter is filled
        // and before Store, since it sets the receipt's number, text and sum.
        if (!CheTypeRG->checkedButton())
            CheTypeRGChange(1);
        FAfter.PrintReceipt = true;
        FAfter.CheType = CheTypeRG->checkedId();
        // An empty number reads as 0, and PrintStoredReceipt then uses the operation's own number
        // unless the type is 2.
        FAfter.ChePsaNu = ChePsaNuE->text().trimmed().toLongLong();
        FAfter.CheSum = Amount(CheSumE);
        FAfter.CashIn = Amount(PayInnE);
        FAfter.CheText = CheTextE->text();
        // A receipt stores the row even when nothing else changed.
        SetChanged(true);
    }
    // Last of all, so that the row takes in the receipt fields set just above.
    Store();
    return true;
}

// Writes the audit entry from the texts on screen: an insert logs the new values, an update puts
// OldValues, kept by RememberOldValues, in front of them. An organisation's operation is logged in
// its own way and returns before the account part.
void TPsaForm::AfterOk()
{
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    const bool insert = Tag == 1;
    if (FMode == TPsaMode::Organisation) {
        NewValues = QStringLiteral("< ") + DateE->text() + GetMes(1088) + SumKreE->text() +
                    GetMes(1089) + SumDebE->text() + QStringLiteral(" >");
        const QString text =
            insert ? GetMes(1257) + NewValues : GetMes(1259) + OldValues + GetMes(1260) + NewValues;
        LogOrgPaymentChange(insert ? AuditAction::Insert : AuditAction::Update, FOrgNo,
                            f("PSA_NO").AsFloat(), f("PSA_ORD_NO").AsFloat(),
                            f("PSA_DOC_NO").AsFloat(), f("PSA_PER_NO").AsFloat(), text);
        return;
    }
    NewValues = (insert ? QStringLiteral("<ДАТА: ") : QStringLiteral("<ДАТА2: ")) + DateE->text() +
                (insert ? QStringLiteral(" НАЧИСЛЕНО: ") : QStringLiteral(" НАЧ2: ")) +
                SumKreE->text() +
                (insert ? QStringLiteral(", ОПЛАЧЕНО: ") : QStringLiteral(", ОПЛ2: ")) +
                SumDebE->text() + QStringLiteral(" >");
    LogIfRight(insert ? AuditEvent::PsaIns : AuditEvent::PsaUpd, AuditLabel::Psa,
               insert ? AuditAction::Insert : AuditAction::Update, f("PSA_NO").AsFloat(),
               AuditNote(insert ? NewValues : OldValues + NewValues), f("PSA_PER_NO").AsFloat(),
               f("PSA_DOC_NO").AsFloat(), f("PSA_ORD_NO").AsFloat(), f("PSA_ORG_NO").AsFloat());
    // Comes after the audit entry and uses the operation's date from the window as the date of
    // closing.
    if (FCloseAccount)
        ClosePaidAccount(AccountNo(), DateValue());
}

// --- the runner ---------------------------------------------------------------------------------

namespace {

// Returns the shared query of UdiDM if there is one, otherwise a static query of its own. That one
// is made anew when the main database object has changed, since it would still be tied to the old
// one.
TQuery& PsaUdi()
{
    if (UdiDM())
        return UdiDM()->Query(QStringLiteral("UdiOsaQuery"));
    static std::unique_ptr<TQuery> own;
    if (!own || own->Database() != MainDatabase()) {
        own = std::make_unique<TQuery>(&RequireMainDatabase());
        own->SetSql(QStringLiteral("select * from PATSALDO where PSA_NO = :UdiNo"));
    }
    return *own;
}

// Runs after the row is stored, so a printer failure cannot undo the payment. A code other than 0
// leaves the row unverified; success sets PSA_CHECK to 1, which locks the row's fields the next
// time it is opened.
void PrintStoredReceipt(double psaNo, const TPsaAfterStore& a)
{
    // With no number given, a receipt of type 1 for operation 1250 carries 1250. For type 2 the
    // number from the form is passed on as it is, because it names the annulled operation.
    const int code =
        SparkPrintCheck(a.CheType, 1, a.ChePsaNu > 0 || a.CheType == 2 ? a.ChePsaNu : qint64(psaNo),
                        a.CheSum, a.CashIn, a.CheText);
    if (code != 0) {
        ShowWarning(QStringLiteral("Чек не напечатан: операция сохранена, но осталась не "
                                   "верифицированной."));
        return;
    }
    ExecSqlText(QStringLiteral("update PATSALDO set PSA_CHECK = 1 where PSA_NO = :N"),
                {{QStringLiteral("N"), psaNo}});
}

} // namespace

// Opens the editor for a new row when key is 0 or less, otherwise for the given one, and returns
// whether the row was stored. storedKey, if given, receives the row's number, or 0 when nothing
// was stored.
bool RunPaymentEditor(double key, TQuery* list, TPsaMode mode, double orgNo, double* storedKey)
{
    TQuery& udi = PsaUdi();
    TPsaAfterStore after;
    double stored = key;
    double rowPmt = PaymentDefaults().PmtNo;
    // The lambda holds references to the local variables above, so it must not be kept beyond this
    // call.
    const TEditorFactory factory = [&udi, &after, &stored, &rowPmt, mode, orgNo] {
        auto* form = new TPsaForm(udi, mode, orgNo);
        // What is needed after the dialog is copied as it finishes, while the form and its widgets
        // still exist. Without an open query, stored and rowPmt keep their starting values.
        QObject::connect(form, &QDialog::finished, form, [form, &after, &udi, &stored, &rowPmt] {
            after = form->AfterStore();
            if (!udi.Active())
                return;
            stored = udi.FieldByName(QStringLiteral("PSA_NO")).AsFloat();
            rowPmt = form->PmtCB->currentData().toDouble();
        });
        return std::unique_ptr<TEditorForm>(form);
    };
    bool ok = false;
    if (key <= 0)
        ok = InsertViaForm(udi, list, QStringLiteral("PSA_NO_SEQ"), QStringLiteral("PSA_NO"),
                           factory, &RequireMainDatabase());
    else
        ok = UpdateViaFormKey(udi, list, &RequireMainDatabase(), QStringLiteral("PSA_NO"), factory,
                              key);
    // Runs after a cancel as well, so the presets of one operation are reset before the next
    // editor opens.
    if (mode == TPsaMode::Client)
        PaymentDefaults().ResetAfterEditor(rowPmt);
    if (ok && after.PrintReceipt && stored > 0) {
        PrintStoredReceipt(stored, after);
        // Printing has changed PSA_CHECK behind the list's back, so the list is read again and put
        // back on the same row.
        ReopenAndLocateKey(list, QStringLiteral("PSA_NO"), stored);
    }
    if (storedKey)
        *storedKey = ok ? stored : 0;
    return ok;
}

// Registers the editor's message and hands the organisation payments their two callbacks. Message
// 1100 is the one CheckAndLock shows when a client's operation is not filled in.
void RegisterPaymentEditor()
{
    AddBuiltInMessages({{1100, "Введите все обязательные поля. Для отказа от ввода нажмите "
                               "<Отмена>"}});
    TOrgPaymentOps ops;
    // The caller supplies the query here, so PsaUdi is not used; the returned pointer passes
    // ownership of the form to the caller.
    ops.Editor = [](TQuery& udi, double orgNo) {
        return std::unique_ptr<TEditorForm>(new TPsaForm(udi, TPsaMode::Organisation, orgNo));
    };
    ops.Delete = [](double psaNo) {
        // The texts are fetched when a deletion runs, not at registration, so they follow the
        // messages in force at that moment.
        TPsaDeleteTexts t;
        t.Question = GetMes(1254);
        t.Event = AuditEvent::OrgPsaDel;
        t.Label = GetMes(1261);
        t.NotePrefix = GetMes(1262);
        t.NoteKre = GetMes(1263);
        t.NoteDeb = GetMes(1264);
        return DeletePaymentOperation(psaNo, t);
    };
    RegisterOrgPaymentOps(std::move(ops));
}
