/*
 * Lets the user search the clients and either pick one or attach one to a service programme or an
 * examination. The search controls lead to InitRefreshQuery, which copies them to FState, has
 * BuildPatSelSql write the statement and its parameters, reopens FTab and renews the caption,
 * details and OK button. A click on a row goes to RowClicked: in a modal window it closes the
 * dialog, and SelectPat reads the answer from the still open query; otherwise a record is stored
 * and the window stays open. The mode, start text and organisation have to be set before the
 * window is shown, because showEvent applies them.
 */
#include "clients/list/PatSel.h"

#include "clients/card/PatCard.h"
#include "clients/dicts/DictHelpers.h"
#include "clients/groups/PatPrint.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Each filter adds its own "and" line and, in the same place, the values which that line names, so
// that the text and Params stay in step. What the user typed travels as parameters; the text
// itself is put together from fixed pieces, a column name chosen here and a sort field checked
// against a list.
TPatSelSql BuildPatSelSql(const TPatSelState& s, TEngine engine)
{
    TPatSelSql sql;
    QStringList lines = {
        QStringLiteral("select PER_NO, PER_FULL_NAME, PER_NO_MED_MAP, PER_BIRTH, PER_ADDRESS1, "
                       "PER_ADDRESS2, PER_PASPORT_DATE, PER_SALDO_USD, PER_SALDO_RUB, "
                       "PER_TRF_NO, PER_PMT_NO"),
        QStringLiteral("from PERSONS"), QStringLiteral("where (PER_CLIENT = :Client)")};
    sql.Params.insert(QStringLiteral("Client"), ClientMark);
    // An empty text adds no condition, so the list holds every client that passes the other
    // filters.
    const QString text = SearchText(s.Text);
    if (!text.isEmpty()) {
        if (s.Search == TPatSelSearch::Pin) {
            bool ok = false;
            const qlonglong no = text.toLongLong(&ok);
            // The whole text has to be a number: "1234" searches for PER_NO = 1234, while "12a" or
            // a number too big for 64 bits takes the other branch.
            if (ok) {
                lines << QStringLiteral("and (PER_NO = :SchNo)");
                sql.Params.insert(QStringLiteral("SchNo"), no);
            } else {
                // Not a PIN: nobody is listed, and the user is told why.
                lines << QStringLiteral("and (1=0)");
                sql.NotANumber = NotANumberMessage(text, true);
            }
        } else {
            // The alias is kept in PER_ADDRESS2 and the address in PER_ADDRESS1. The address is
            // also the fallback, so a new search kind without a line here would search
            // PER_ADDRESS1.
            const char* column = s.Search == TPatSelSearch::Name      ? "PER_FULL_NAME"
                                 : s.Search == TPatSelSearch::Alias   ? "PER_ADDRESS2"
                                 : s.Search == TPatSelSearch::MedCard ? "PER_NO_MED_MAP"
                                                                      : "PER_ADDRESS1";
            // From the start of the column: an index range on its upper case, LIKE for
            // exactness.
            const QString upper = text.toUpper();
            // A prefix may have no upper bound; then :SchHi is neither named in the condition nor
            // bound, as the two must match. For "iva" SchLo is IVA and SchText is IVA%.
            const std::optional<QString> hi = PrefixUpperBound(upper);
            lines << QStringLiteral("and (%1)")
                         .arg(TDialect(engine).PrefixCondition(
                             QStringLiteral("UPPER(%1)").arg(QLatin1String(column)),
                             QStringLiteral(":SchLo"), hi ? QStringLiteral(":SchHi") : QString(),
                             QStringLiteral(":SchText")));
            sql.Params.insert(QStringLiteral("SchLo"), upper);
            if (hi)
                sql.Params.insert(QStringLiteral("SchHi"), *hi);
            // The text is escaped before the percent sign is added, so that a % or _ typed by the
            // user is not taken as a wildcard.
            sql.Params.insert(QStringLiteral("SchText"), EscapeLike(upper) + u'%');
        }
    }
    if (s.ByOrg) {
        // The place of work is PER_OWN_ORG_NO and the paying organisation PER_ORG_NO; both
        // conditions use the same parameter.
        lines << (s.ByWorkplace ? QStringLiteral("and (PER_OWN_ORG_NO = :OrgNo)")
                                : QStringLiteral("and (PER_ORG_NO = :OrgNo)"));
        sql.Params.insert(QStringLiteral("OrgNo"), s.OrgNo);
    }
    // The null test is needed: in SQL a comparison of null with 121 is not true, so clients
    // without a payment method would vanish from the list.
    if (!s.ShowPayMethod121)
        lines << QStringLiteral("and ((PER_PMT_NO is null) or (PER_PMT_NO <> 121))");
    // Keys up to 10 stay hidden unless asked for. This holds for the PIN search too: a search for
    // 5 finds nobody while the box is unticked.
    if (!s.IncludeSystem)
        lines << QStringLiteral("and (PER_NO > 10)");
    // A sort field cannot be bound as a parameter and goes into the text itself, so it is accepted
    // only from this list. An empty or other name, PER_PMT_NO for example, falls back to
    // PER_FULL_NAME.
    static const QStringList orders = {
        QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_ADDRESS1"),
        QStringLiteral("PER_ADDRESS2"),  QStringLiteral("PER_BIRTH"),
        QStringLiteral("PER_NO"),        QStringLiteral("PER_SALDO_USD"),
        QStringLiteral("PER_NO_MED_MAP")};
    const QString order =
        orders.contains(s.Order.toUpper()) ? s.Order.toUpper() : QStringLiteral("PER_FULL_NAME");
    // The key breaks ties, so that rows with equal values keep the same order at each refresh:
    // "per_birth" gives "order by PER_BIRTH, PER_NO".
    lines << QStringLiteral("order by ") + order +
                 (order == u"PER_NO" ? QString() : QStringLiteral(", PER_NO"));
    sql.Text = lines.join(u'\n');
    return sql;
}

TPatSelForm::TPatSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PatSelForm"));
    // An empty profile code gets the clinic's wording as well.
    const bool clinic = ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT";
    setWindowTitle(clinic || ProfileCode.isEmpty() ? U("Выбор пациента") : U("Выбор клиента"));
    FPrefix = clinic || ProfileCode.isEmpty() ? U("Пациенты") : U("Клиенты");
    FTab = std::make_unique<TQuery>(MainDatabase());

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchTypeCB = new QComboBox(this);
    SearchTypeCB->setObjectName(QStringLiteral("SearchTypeCB"));
    // The name, card and PIN searches are named by their messages, so that a text changed in
    // the messages table names them here too; the search itself goes by the item's kind.
    AddBuiltInMessages({{1604, "по имени"}, {1605, "по номеру карты"}, {1606, "по PIN"}});
    // Each item carries its TPatSelSearch value as data, and InitRefreshQuery reads that value
    // back. The items can therefore be reordered or renamed without touching the search.
    SearchTypeCB->addItem(GetMes(1604), int(TPatSelSearch::Name));
    SearchTypeCB->addItem(U("по псевдониму"), int(TPatSelSearch::Alias));
    SearchTypeCB->addItem(GetMes(1605), int(TPatSelSearch::MedCard));
    SearchTypeCB->addItem(U("по адресу"), int(TPatSelSearch::Address));
    SearchTypeCB->addItem(GetMes(1606), int(TPatSelSearch::Pin));
    auto* searchBtn = new QPushButton(U("Поиск"), this);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    searchBtn->setToolTip(U("Поиск   F10"));
    bar->addWidget(SearchE, 1);
    bar->addWidget(SearchTypeCB);
    bar->addWidget(searchBtn);
    root->addLayout(bar);

    auto* orgRow = new QHBoxLayout;
    CompanyCB = new QCheckBox(U("Компания:"), this);
    CompanyCB->setObjectName(QStringLiteral("CompanyCB"));
    OrgE = new QLineEdit(this);
    OrgE->setObjectName(QStringLiteral("OrgE"));
    OrgE->setReadOnly(true);
    OrgBtn = new QPushButton(QStringLiteral("..."), this);
    OrgBtn->setObjectName(QStringLiteral("OrgBtn"));
    OrgBtn->setToolTip(U("Выбор организации"));
    // These two exclude each other because they share the form as parent; another radio button
    // placed directly on the form would join the pair.
    ByWorkRB = new QRadioButton(U("По месту работы"), this);
    ByWorkRB->setObjectName(QStringLiteral("ByWorkRB"));
    ByWorkRB->setChecked(true);
    ByPayRB = new QRadioButton(U("По оплачивающей. организ."), this);
    ByPayRB->setObjectName(QStringLiteral("ByPayRB"));
    IncludeNACB = new QCheckBox(U("Включая N/A"), this);
    IncludeNACB->setObjectName(QStringLiteral("IncludeNACB"));
    orgRow->addWidget(CompanyCB);
    orgRow->addWidget(OrgE, 1);
    orgRow->addWidget(OrgBtn);
    orgRow->addWidget(ByWorkRB);
    orgRow->addWidget(ByPayRB);
    orgRow->addWidget(IncludeNACB);
    root->addLayout(orgRow);

    auto* body = new QHBoxLayout;
    auto* gridBox = new QVBoxLayout;
    CaptionL = new QLabel(FPrefix, this);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    PatG = new QTableView(this);
    PatG->setObjectName(QStringLiteral("PatG"));
    PatG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PatG->setSelectionMode(QAbstractItemView::SingleSelection);
    PatG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PatG->verticalHeader()->hide();
    PatG->verticalHeader()->setDefaultSectionSize(20);
    // Shows why a PIN search lists nobody; InitRefreshQuery fills, shows and hides it.
    NoteL = new QLabel(this);
    NoteL->setObjectName(QStringLiteral("NoteL"));
    NoteL->setStyleSheet(QStringLiteral("color: red"));
    NoteL->hide();
    gridBox->addWidget(CaptionL);
    gridBox->addWidget(NoteL);
    gridBox->addWidget(PatG, 1);
    body->addLayout(gridBox, 1);
    auto* details = new QGridLayout;
    details->addWidget(new QLabel(U("<b>Детали</b>"), this), 0, 0, 1, 2);
    const auto detail = [&](int row, const QString& caption, const char* name) {
        details->addWidget(new QLabel(caption, this), row, 0);
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        // Without its own background fill the label would not show the Window colour that
        // UpdateDetails puts in its palette.
        l->setAutoFillBackground(true);
        details->addWidget(l, row, 1);
        return l;
    };
    MedMapL = detail(1, U("Карта:"), "MedMapL");
    // The balances are kept in the clinic's own currency: the caption names it.
    const QString currency = BaseCurrencyDenote();
    SaldoUsdL = detail(2, U("Сальдо: ") + currency, "SaldoUsdL");
    SaldoRubL = detail(3, U("руб."), "SaldoRubL");
    ServiceToL = detail(4, U("Обслуживание до:"), "ServiceToL");
    details->setRowStretch(5, 1);
    body->addLayout(details);
    root->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    NewBtn = new QPushButton(U("Новый..."), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    NewBtn->setToolTip(U("Добавить нового клиента в базу данных...    Ins"));
    // The Insert key does not go through this button, so NewClient tests the same right again.
    NewBtn->setEnabled(!HasUserFunction(ClientsReadOnlyRight));
    OKBtn = new QPushButton(U("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(U("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    ExitBtn = new QPushButton(U("&Выход"), this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    ExitBtn->hide();
    buttons->addWidget(NewBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ExitBtn);
    root->addLayout(buttons);

    FModel = new TQueryModel(FTab.get(), this);
    // An empty title marks the balance column, whose heading is made up with the currency: with
    // "руб." it reads "S, руб.".
    for (const auto& [field, title] :
         std::vector<std::pair<const char*, const char*>>{{"PER_FULL_NAME", "Полное имя"},
                                                          {"PER_ADDRESS1", "Адрес"},
                                                          {"PER_ADDRESS2", "Псевдоним"},
                                                          {"PER_BIRTH", "Дата рож."},
                                                          {"PER_NO", "ID"},
                                                          {"PER_SALDO_USD", ""}})
        FModel->SetColumnTitle(QLatin1String(field), *title ? U(title) : U("S, ") + currency);
    PatG->setModel(FModel);
    FModel->AttachView(PatG);
    KeepColumnFitted(PatG, QStringLiteral("PER_FULL_NAME"), 5, 260);
    // The header reports the logical index, which still means the same query column after sections
    // have been moved on screen.
    connect(PatG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { SortByColumn(c); });
    // A single click on a row chooses it (or adds it, in modes 1 and 2).
    connect(PatG, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            RowClicked();
    });
    // Covers moves of the current row by keyboard as well as by mouse.
    connect(FTab.get(), &TQuery::CurrentChanged, this, [this] { UpdateDetails(); });

    // Fires for each change of the text, typed or set by code, so setText with a new text already
    // runs the query.
    connect(SearchE, &QLineEdit::textChanged, this, [this] { InitRefreshQuery(); });
    // This signal comes for the user's choice and not for setCurrentIndex; code that changes the
    // item has to refresh by itself, as NewClient does.
    connect(SearchTypeCB, &QComboBox::activated, this, [this] { InitRefreshQuery(); });
    connect(searchBtn, &QPushButton::clicked, this, [this] { InitRefreshQuery(); });
    for (QCheckBox* b : {CompanyCB, IncludeNACB})
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshQuery(); });
    // Connected to clicked and not to toggled: a switch toggles both buttons of the pair and would
    // run the query twice.
    for (QRadioButton* r : {ByWorkRB, ByPayRB})
        connect(r, &QRadioButton::clicked, this, [this] { InitRefreshQuery(); });
    connect(OrgBtn, &QPushButton::clicked, this, [this] {
        TDictDef d;
        d.PickerName = QStringLiteral("OrgSelForm");
        d.PickerCaption = U("Выбор организации");
        d.Table = QStringLiteral("ORGANIZATIONS");
        d.KeyField = QStringLiteral("ORG_NO");
        d.NameField = QStringLiteral("ORG_NAME");
        d.Select = QStringLiteral("select ORG_NO, ORG_NAME from ORGANIZATIONS");
        d.DefaultSort = QStringLiteral("ORG_NAME");
        d.Columns = {{QStringLiteral("ORG_NAME"), U("Наименование")}};
        d.Modes = {{U("по наименованию"), QStringLiteral("ORG_NAME")}};
        double key = FilterOrgNo;
        QString name = OrgE->text();
        // A cancelled choice or a zero key leaves the filter and the shown name as they were.
        if (!PickKeyName(d, QString(), key, name) || key == 0)
            return;
        FilterOrgNo = key;
        OrgE->setText(name);
        // Either way the list is refreshed once: ticking the box does it through its toggled
        // signal, and if it is already ticked that signal would not come.
        if (CompanyCB->isChecked())
            InitRefreshQuery();
        else
            CompanyCB->setChecked(true);
    });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewClient(); });
    // An accepted dialog has to have a current row, because SelectPat reads the chosen client from
    // it.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FTab->Active() && !FTab->IsEmpty())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    SearchE->installEventFilter(this);
    PatG->installEventFilter(this);
    resize(900, ScaledFormHeight(0.8));
    // No query has been opened yet, so OK starts disabled.
    UpdateOk();
}

TPatSelForm::~TPatSelForm() = default;

void TPatSelForm::InitRefreshQuery()
{
    // A call that arrives while a refresh is running is dropped, so that the query is not closed
    // and reopened under the outer call.
    if (FRefreshing)
        return;
    FRefreshing = true;
    // FState.Order is not set here: the sorting chosen by SortByColumn survives each new search.
    FState.Text = SearchE->text();
    FState.Search = TPatSelSearch(SearchTypeCB->currentData().toInt());
    FState.ByOrg = CompanyCB->isChecked();
    FState.ByWorkplace = ByWorkRB->isChecked();
    FState.OrgNo = FilterOrgNo;
    FState.IncludeSystem = IncludeNACB->isChecked();
    FState.ShowPayMethod121 = HasUserFunction(PayMethod121Right);
    // The current client's key is taken before the query closes, so that the same client can be
    // found again in the new list. Zero means that there was none.
    const double key = FTab->Active() && !FTab->IsEmpty()
                           ? FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat()
                           : 0;
    try {
        const TPatSelSql sql = BuildPatSelSql(FState, FTab->Database()->Engine());
        NoteL->setText(sql.NotANumber);
        NoteL->setVisible(!sql.NotANumber.isEmpty());
        FTab->Close();
        // Which parameters exist depends on the filters, so those of the previous statement, such
        // as SchLo after the search text was emptied, must go before the new ones are set.
        FTab->ClearParams();
        FTab->SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            FTab->SetParam(it.key(), it.value());
        FTab->Open();
        if (key != 0)
            FTab->Locate(QStringLiteral("PER_NO"), key);
    } catch (const std::exception& e) {
        // Lowered before the message is shown and before the early return; left up, it would make
        // every later refresh return at once. The failure may have left the query closed, which
        // UpdateOk then reflects on the button.
        FRefreshing = false;
        ShowError(QString::fromUtf8(e.what()));
        UpdateOk();
        return;
    }
    FRefreshing = false;
    ArrangeGridColumns(PatG, *FTab,
                       {QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_ADDRESS1"),
                        QStringLiteral("PER_ADDRESS2"), QStringLiteral("PER_BIRTH"),
                        QStringLiteral("PER_NO"), QStringLiteral("PER_SALDO_USD")});
    CaptionL->setText(FPrefix + QStringLiteral(" - ") + QString::number(FTab->RecordCount()));
    if (FilterOrgNo != 0)
        setWindowTitle(U("Выбор по организации: ") +
                       NameByKey(QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NAME"),
                                 QStringLiteral("ORG_NO"), FilterOrgNo));
    setResult(0); // a rebuild never closes the dialog
    // Called directly as well as through CurrentChanged, so that the labels are renewed, and
    // emptied for an empty list, whether or not the query signalled a move.
    UpdateDetails();
    UpdateOk();
}

void TPatSelForm::UpdateOk()
{
    OKBtn->setEnabled(FTab->Active() && !FTab->IsEmpty());
}

void TPatSelForm::UpdateDetails()
{
    // Without a row the labels are emptied, and the balance counts as 0, which gives the ordinary
    // colours and no beep.
    const bool row = FTab->Active() && !FTab->IsEmpty();
    // To be called just where row is true, as the conditional expressions below do; otherwise
    // there is no record to read.
    const auto f = [this](const char* name) { return FTab->FieldByName(QLatin1String(name)); };
    MedMapL->setText(row ? f("PER_NO_MED_MAP").AsString() : QString());
    const double usd = row ? f("PER_SALDO_USD").AsFloat() : 0;
    SaldoUsdL->setText(row ? QString::number(usd, 'f', 2) : QString());
    SaldoRubL->setText(row ? QString::number(f("PER_SALDO_RUB").AsFloat(), 'f', 2) : QString());
    ServiceToL->setText(row ? f("PER_PASPORT_DATE").AsDate().toString(QStringLiteral("dd.MM.yyyy"))
                            : QString());
    // Both labels take their colours from PER_SALDO_USD: at -5.00 both turn white on red, at 0.00
    // or more dark green on the form's base colour.
    for (QLabel* l : {SaldoUsdL, SaldoRubL}) {
        QPalette p = l->palette();
        if (usd >= 0) {
            p.setColor(QPalette::Window, palette().color(QPalette::Base));
            p.setColor(QPalette::WindowText, Qt::darkGreen);
        } else {
            p.setColor(QPalette::Window, Qt::red);
            p.setColor(QPalette::WindowText, Qt::white);
        }
        l->setPalette(p);
    }
    if (row && usd < 0)
        Dialogs().Beep();
}

void TPatSelForm::SortByColumn(int column)
{
    // A column without a field is ignored. A field that BuildPatSelSql does not accept for sorting
    // ends in the order by name.
    const QString field = FTab->FieldName(column);
    if (field.isEmpty())
        return;
    FState.Order = field;
    InitRefreshQuery();
}

bool TPatSelForm::NewClient()
{
    // The checks run from the cheapest to the one that asks the user: an open card, then the
    // clients window and its data module, then the right, and last the reminder. Nothing has been
    // changed when any of them refuses.
    if (ClientCardExists) {
        ShowMessage(GetMes(1608));
        return false;
    }
    TPatsDM* dm = PatsDM();
    if (!dm || !FormsRegistry().Window(ClientsSlot)) {
        ShowMessage(U("Создать клиента можно, когда открыт список клиентов."));
        return false;
    }
    if (HasUserFunction(ClientsReadOnlyRight))
        return false;
    if (!AskYesNo(U("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ПЕРСОНЫ рекомендуем предварительно "
                    "проверить, что такой ПЕРСОНЫ еще нет в базе данных. Продолжить работу? ")))
        return false;
    // The typed search text is handed to the card through the data module. It is cleared on the
    // error path and on the normal one, so that it does not linger for the next new client.
    dm->NewPersonName = SearchE->text().trimmed();
    double newKey = 0;
    bool stored = false;
    try {
        stored = RunClientCard(*dm, nullptr, 0, &newKey);
    } catch (const std::exception& e) {
        dm->NewPersonName.clear();
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    dm->NewPersonName.clear();
    if (!stored)
        return false;
    // The search is switched to the name of the client just stored, so that the new row falls
    // within the list whatever was searched before.
    SearchTypeCB->setCurrentIndex(SearchTypeCB->findData(int(TPatSelSearch::Name)));
    if (SearchE->text() != LastCardLastName)
        SearchE->setText(LastCardLastName);
    // Needed even after setText has refreshed the list: if the text was already the same, no
    // signal came and the new client would be missing. An organisation filter still in force can
    // leave the client out all the same.
    InitRefreshQuery();
    FTab->Locate(QStringLiteral("PER_NO"), newKey);
    UpdateDetails();
    return true;
}

bool TPatSelForm::RowClicked()
{
    if (!FTab->Active() || FTab->IsEmpty())
        return false;
    // A modal window is waiting for an answer, so the click closes it in any mode; the attaching
    // below is for a window that stays open beside others.
    if (PickMode == TPatPickMode::Choose || isModal()) {
        accept();
        return true;
    }
    // The row's values are copied first, so that the messages and database work below do not
    // depend on where the query stands.
    TPatSelRow row;
    row.PerNo = FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    if (row.PerNo == 0)
        return false;
    row.FullName = FTab->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    row.TrfNo = FTab->FieldByName(QStringLiteral("PER_TRF_NO")).AsFloat();
    row.PmtNo = FTab->FieldByName(QStringLiteral("PER_PMT_NO")).AsFloat();
    double key = 0;
    bool added = false;
    try {
        if (PickMode == TPatPickMode::Programme) {
            TPatSelProgramme programme;
            // The programme is asked for at the moment of the click, so a window left open follows
            // whatever is current then. No callback, a refusal or a zero EncNo ends the click
            // without a change.
            if (!CurrentProgramme || !CurrentProgramme(programme) || programme.EncNo == 0)
                return false;
            added = AttachToProgramme(programme, row, &key);
        } else {
            // Reached for each mode other than Programme, since Choose has been dealt with above.
            // The examination is likewise asked for at the click.
            TPatSelExam exam;
            if (!CurrentExam || !CurrentExam(exam) || exam.LliNo == 0)
                return false;
            added = AttachToExam(exam, row, &key);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // Told after the record has been committed, with the client's key and the new record's key.
    if (added && Attached)
        Attached(row.PerNo, key);
    return added;
}

bool AttachToProgramme(const TPatSelProgramme& programme, const TPatSelRow& row, double* attNo)
{
    const QVariantMap both = {{QStringLiteral("PerNo"), row.PerNo},
                              {QStringLiteral("EncNo"), programme.EncNo}};
    // Only the answer 1 lets the work go on; any other is reported as "already exists". The
    // question comes before the transaction, so none is held open while a message is on the
    // screen.
    if (AskIfRowsExist(QStringLiteral("select ATT_NO from ATTACHMENTS where (ATT_PER_NO = :PerNo) "
                                      "and (ATT_ENC_NO = :EncNo)"),
                       QString(), both) != 1) {
        ShowMessage(U("Персона <") + row.FullName + U("> в программе обслуживания <") +
                    programme.EncNumber + U("> уже существует."));
        return false;
    }
    // The new row and the contract data belong together: a return or an exception before Commit
    // leaves neither.
    TTransactionScope scope(&RequireMainDatabase());
    const double key = NewTableKey(102);
    ExecSqlText(QStringLiteral("insert into ATTACHMENTS (ATT_NO, ATT_PER_NO, ATT_TRF_NO, "
                               "ATT_PMT_NO, ATT_ENC_NO) values (:AttNo, :PerNo, :TrfNo, :PmtNo, "
                               ":EncNo)"),
                {{QStringLiteral("AttNo"), key},
                 {QStringLiteral("PerNo"), row.PerNo},
                 {QStringLiteral("TrfNo"), row.TrfNo},
                 {QStringLiteral("PmtNo"), row.PmtNo},
                 {QStringLiteral("EncNo"), programme.EncNo}});
    // Without the library module this step is skipped and the attachment is stored alone.
    if (LibDM() && !LibDM()->SetPerOnOff(programme.CntNumber, row.PerNo, programme.CntOrgNo,
                                         programme.CntTariffNo, programme.CntExpDate))
        return false; // the scope undoes the row with the refused contract data
    scope.Commit();
    // Set after the commit, so the caller does not get the key of a row that was undone; on
    // failure its variable keeps its old value.
    if (attNo)
        *attNo = key;
    return true;
}

bool AttachToExam(const TPatSelExam& exam, const TPatSelRow& row, double* labNo)
{
    const QVariantMap both = {{QStringLiteral("PerNo"), row.PerNo},
                              {QStringLiteral("LliNo"), exam.LliNo}};
    // The same pattern as for a programme: a client is entered once in an examination, and any
    // answer but 1 stops before anything is written.
    if (AskIfRowsExist(QStringLiteral("select LAB_NO from LABORATORY where (LAB_PAT_NO = :PerNo) "
                                      "and (LAB_LLI_NO = :LliNo)"),
                       QString(), both) != 1) {
        ShowMessage(U("Персона <") + row.FullName + U("> в обследовании <") + exam.LliName +
                    U("> уже существует."));
        return false;
    }
    // There is one insert and no contract step here; the scope keeps the new key and its row in
    // one unit.
    TTransactionScope scope(&RequireMainDatabase());
    const double key = NewTableKey(134);
    ExecSqlText(QStringLiteral("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_LLI_NO) values "
                               "(:LabNo, :PerNo, :LliNo)"),
                {{QStringLiteral("LabNo"), key},
                 {QStringLiteral("PerNo"), row.PerNo},
                 {QStringLiteral("LliNo"), exam.LliNo}});
    scope.Commit();
    if (labNo)
        *labNo = key;
    return true;
}

void TPatSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read here and not in the constructor, because the caller sets PickMode after the form is
    // built. For an examination there is nothing to confirm, so Exit replaces OK and Cancel.
    const bool exam = PickMode == TPatPickMode::Examination;
    OKBtn->setVisible(!exam);
    CancelBtn->setVisible(!exam);
    ExitBtn->setVisible(exam);
    ApplyGridFontStyle(this);
    // Runs at each show, so a window shown again starts from StartText once more. A text that
    // differs from the field's present one already refreshes the list.
    SearchE->setText(StartText);
    SearchE->setFocus();
    if (FilterOrgNo != 0) {
        OrgE->setText(NameByKey(QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NAME"),
                                QStringLiteral("ORG_NO"), FilterOrgNo));
        // Ticking the box refreshes through its signal; if it is already ticked, the refresh has
        // to be called.
        if (CompanyCB->isChecked())
            InitRefreshQuery();
        else
            CompanyCB->setChecked(true);
    } else if (!StartText.isEmpty()) {
        // Covers a start text equal to the one already in the field, for which setText sends no
        // signal. With neither text nor organisation the list stays unopened until the user acts.
        InitRefreshQuery();
    }
}

bool TPatSelForm::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the search field and the grid, so the function keys work from both. F10 and
    // Insert are consumed here and do not reach the widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10) {
            InitRefreshQuery();
            return true;
        }
        if (key->key() == Qt::Key_Insert) {
            NewClient();
            return true;
        }
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && watched == SearchE) {
            // The arrow moves the focus into the list; the key press itself still goes to the
            // search field, so it takes a further press to move the row.
            PatG->setFocus();
            return false;
        }
        if (key->text().size() == 1)
            KeyWordTyped(key->text().at(0), QStringLiteral("zorq"));
    }
    return QDialog::eventFilter(watched, event);
}

bool SelectPat(const QString& startText, double filterOrgNo, TPatPick& pick)
{
    // The form lives until the end of this function, and its query with it; the chosen row has to
    // be read before the return.
    TPatSelForm form;
    form.StartText = startText;
    form.FilterOrgNo = filterOrgNo;
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    TQuery& q = form.TabQuery();
    // The caller's pick is written after this test, so it stays untouched whenever the function
    // returns false.
    if (!q.Active() || q.IsEmpty())
        return false;
    pick.PerNo = q.FieldByName(QStringLiteral("PER_NO")).AsFloat();
    pick.FullName = q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    // The date up to which the client is served is kept in PER_PASPORT_DATE, the column the
    // details show under "Обслуживание до:".
    pick.ServiceTo = q.FieldByName(QStringLiteral("PER_PASPORT_DATE")).AsDate();
    return true;
}

namespace {

// TPatSelForm behind the shared picker registry, in the mode the caller asks: a start text and an
// organisation filter.
class TClientPicker : public IPicker
{
public:
    // Result is filled only when a client was chosen; on a cancel it is left as the caller passed
    // it.
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        TPatPick pick;
        if (!SelectPat(request.StartText, request.OrgNo, pick))
            return false;
        result.Key = pick.PerNo;
        result.Name = pick.FullName;
        result.ServiceTo = pick.ServiceTo;
        return true;
    }
};

} // namespace

void InstallClientPicker()
{
    // A factory is registered and not an object: the picker holds no state, and the form exists
    // just while Execute runs.
    RegisterPicker(TPickerKind::Pat, [] { return std::make_unique<TClientPicker>(); });
}
