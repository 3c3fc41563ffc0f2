// The organisation card: its general page, its requisites, showing and storing the record, and
// what fills its lists. The list pages are built in OrgCardPages.cpp, their commands run in
// OrgCardCommands.cpp.
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/Currencies.h"
#include "clients/orgs/OrgCardParts.h"
#include "clients/orgs/OrgsForms.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

using namespace OrgCardParts;

// --- the organisation card -----------------------------------------------------------------------

TOrgForm::TOrgForm(TQuery& udi, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FPsaUdi(std::make_unique<TQuery>(&RequireMainDatabase())),
      FWork(std::make_shared<TOrgCardWork>())
{
    setObjectName(QStringLiteral("OrgForm"));
    setWindowTitle(QStringLiteral("Организация / Страховая компания / Семья:"));
    // Only the text is set here; the constructor opens nothing, and the card's data is read when
    // showEvent runs.
    FPsaUdi->SetSql(QStringLiteral("select * from PATSALDO where PSA_NO = :UdiNo"));
    if (QScreen* screen = this->screen())
        resize(int(screen->availableGeometry().width() * 0.95),
               int(screen->availableGeometry().height() * 0.9));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages, 1);
    auto* general = new QWidget(Pages);
    Pages->addTab(general, QStringLiteral("      Общие сведения      "));
    // The build order matters twice: tabs appear in the order they are added, with the requisites
    // last, and the widgets must exist before showEvent fills them and the refresh methods read
    // their filters.
    BuildGeneral(general);
    BuildLists();
    BuildCombined();
    auto* requisites = new QWidget(Pages);
    Pages->addTab(requisites, QStringLiteral("Реквизиты"));
    BuildRequisites(requisites);

    auto* bottom = new QHBoxLayout;
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    // A user without the right gets the box hidden and unticked, and since the refresh methods
    // read the box and not the right, payment method 121 stays out of the invoices, payments and
    // events for that user.
    BlackCB->setVisible(HasUserFunction(OrgRight::ShowHidden));
    BlackCB->setChecked(HasUserFunction(OrgRight::ShowHidden));
    bottom->addWidget(BlackCB);
    bottom->addStretch();
    OKBtn = Button(this, bottom, "OKBtn", QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    CancelBtn = Button(this, bottom, "CancelBtn", QStringLiteral("О&тмена"));
    layout->addLayout(bottom);
    // Read-only users see everything and store nothing.
    OKBtn->setEnabled(!HasUserFunction(OrgRight::ReadOnly));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    // Connected after the setChecked above, so the first tick starts no reload while there is no
    // record shown yet; from then on a toggle reloads the lists.
    connect(BlackCB, &QCheckBox::toggled, this, Guard([this] { RefreshAll(); }));
    connect(NameE, &QLineEdit::textChanged, this,
            [this](const QString& t) { setWindowTitle(QStringLiteral("Организация: ") + t); });
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

// The hook captures this, and the database outlives the card, so it must be removed here. The id
// is still 0 when the card was never shown, as showEvent is what adds the hook.
TOrgForm::~TOrgForm()
{
    if (FContinueHook != 0)
        RequireMainDatabase().RemoveBeforeContinue(FContinueHook);
}

// Runs a command of a tab and gives back its result. True keeps the work and false undoes it, but
// only when the transaction was begun here; an exception undoes it in the same case and goes on to
// the caller.
bool TOrgForm::TabCommand(const std::function<bool()>& command)
{
    // Outside a caller's transaction the command's work, and a child editor's, is committed here
    // as a child's commit is, so that what the card keeps beside it goes with it (see
    // StoreWithTabCommit) and the card knows that part of its work is durable. Inside a caller's
    // transaction it stays there, kept or undone with the caller's work, unless a child commits.
    TDatabase& db = RequireMainDatabase();
    const bool began = db.StartTransaction();
    bool done = false;
    try {
        done = command();
        // This commit runs the hooks added with AddBeforeContinue, and so StoreWithTabCommit,
        // before the work becomes durable. It is skipped when the command has already ended the
        // transaction itself.
        if (began && done && db.InTransaction())
            db.CommitAndContinue();
    } catch (...) {
        if (began && db.InTransaction())
            db.Rollback();
        throw;
    }
    // Closes what is still open: after CommitAndContinue that is the new transaction it went on
    // with, and after a false result it is the command's own work. Without this the card would
    // stay inside a transaction, and the next TabCommand would take it for a caller's.
    if (began && db.InTransaction()) {
        if (done)
            db.Commit();
        else
            db.Rollback();
    }
    return done;
}

namespace {

// The columns of a new organisation stored by its tabs' first commit: what makes it a record
// that stands on its own. The rest of the card waits for its OK.
bool OwnColumn(const QString& field)
{
    // The same eight columns are written by the insert in done, which keeps a cancelled
    // organisation for the records that name it. A column that such a record needs has to be added
    // in both places. Case is ignored in the comparison.
    for (const char* own : {"ORG_NO", "ORG_NAME", "ORG_TYPE", "ORG_KRE_CUR_NO", "ORG_PMT_NO",
                            "ORG_DATE_CHANGE", "ORG_SALDO_RUB", "ORG_SALDO_USD"})
        if (field.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether a row of another table names the organisation.
bool OrgNamed(double orgNo)
{
    // Stops at the first table with a row. PERSONS is asked here but not in OrgHasRecords: a
    // member is enough for the organisation to be stored with a commit, but not to keep it after
    // Cancel, since done gives members back.
    for (const char* sql : {"select count(*) from PERSONS where PER_OWN_ORG_NO = :OrgNo",
                            "select count(*) from CONTRACTS where CNT_ORG_NO = :OrgNo",
                            "select count(*) from VISITS where VIS_ORG_NO = :OrgNo",
                            "select count(*) from DOCTEMPLETS where DOT_ORG_NO = :OrgNo",
                            "select count(*) from ORDERS where ORD_ORG_NO = :OrgNo",
                            "select count(*) from PATSALDO where PSA_ORG_NO = :OrgNo"})
        if (SelectInt(QLatin1String(sql), {{QStringLiteral("OrgNo"), orgNo}}) > 0)
            return true;
    return false;
}

} // namespace

// Called through the hook just before a continued commit, so its writes go into that same commit.
// The query's state picks the work: Insert may store the new organisation, Edit updates the
// balance of a stored one, and another state writes nothing.
void TOrgForm::StoreWithTabCommit()
{
    // Before the record is loaded, or without an open row or a number, there is nothing that could
    // be stored.
    if (!FLoaded || !FUdi.Active())
        return;
    const double orgNo = OrgNo();
    if (orgNo == 0)
        return;
    TDatabase& db = RequireMainDatabase();
    // Asked anew at each commit, because the commit may carry payments made since the last one.
    const TOrgBalance b = OrgBalance(orgNo);
    if (FUdi.State() == TQuery::TState::Insert) {
        // A new organisation is stored with the first commit that stores a row naming it (a
        // member, a payment, a contract...): a program that ends before OK or Cancel leaves an
        // organisation a user can find, never rows that name one that does not exist. It is
        // stored as a record that stands on its own (its name, type, currency, payment method
        // and balance); the rest of the card is stored by its OK.
        if (!OrgNamed(orgNo))
            return;
        // The typed texts are moved into the row first, so that the copy taken below holds what
        // the user sees in the card and not older values.
        Binder().Store();
        // Holds the row's values by field index while it is posted with only its own columns. A
        // typed phone, for example, is copied here, set to null, left out of the Post and put back
        // after it, so it reaches the database only with OK.
        QVector<QVariant> typed(FUdi.FieldCount());
        for (int i = 0; i < FUdi.FieldCount(); ++i) {
            TField f = FUdi.Fields(i);
            typed[i] = f.Value();
            if (!OwnColumn(FUdi.FieldName(i)))
                f.SetValue(QVariant());
        }
        // A blank name would leave a record the user cannot find, so number 57 is posted as
        // "Организация № 57". The copy in typed still holds the blank, which is put back after the
        // Post, so Validate still asks for a name.
        if (FUdi.FieldByName(QStringLiteral("ORG_NAME")).AsString().trimmed().isEmpty())
            FUdi.FieldByName(QStringLiteral("ORG_NAME"))
                .SetValue(QStringLiteral("Организация № %1").arg(qint64(orgNo)));
        FUdi.FieldByName(QStringLiteral("ORG_DATE_CHANGE"))
            .SetAsDateTime(QDateTime::currentDateTime());
        FUdi.FieldByName(QStringLiteral("ORG_SALDO_RUB")).SetAsFloat(b.Rub);
        FUdi.FieldByName(QStringLiteral("ORG_SALDO_USD")).SetAsFloat(b.Usd);
        // Post stores the row and Edit opens it again, so the state is no longer Insert: the next
        // tab commit takes the balance branch, and OK stores the rest of the card as a change of
        // this row.
        FUdi.Post();
        FUdi.Edit();
        // The card's values are the user's again, stored by OK.
        for (int i = 0; i < FUdi.FieldCount(); ++i) {
            TField f = FUdi.Fields(i);
            const QString name = FUdi.FieldName(i);
            // The balances keep the posted figures: they are computed and not typed, and the
            // copies taken before are older.
            if (name.startsWith(QLatin1String("ORG_SALDO_"), Qt::CaseInsensitive))
                continue;
            const QVariant now = f.Value();
            // Only fields that differ are set again. Null is compared beside the value, so that a
            // null and an empty value are not taken for the same.
            if (now.isNull() != typed[i].isNull() || now != typed[i])
                f.SetValue(typed[i]);
        }
    } else if (FUdi.State() == TQuery::TState::Edit && !HasUserFunction(OrgRight::ReadOnly)) {
        // The stored balance follows the payments this commit stores, as the card's OK would
        // store it (for a user who may store the card).
        ExecSqlTextOn(QStringLiteral("update ORGANIZATIONS set ORG_SALDO_RUB = :Rub, ORG_SALDO_USD "
                                     "= :Usd where ORG_NO = :OrgNo"),
                      &db,
                      {{QStringLiteral("Rub"), b.Rub},
                       {QStringLiteral("Usd"), b.Usd},
                       {QStringLiteral("OrgNo"), orgNo}});
        // The update above went past the query, so its two balance fields are brought in line with
        // what the table now holds.
        FUdi.AcceptStoredValue(QStringLiteral("ORG_SALDO_RUB"), b.Rub);
        FUdi.AcceptStoredValue(QStringLiteral("ORG_SALDO_USD"), b.Usd);
    } else {
        return;
    }
    // Reached after either kind of write. Tag stays 1 on a new card even after its row was posted,
    // so later balance updates are noted too; done needs the notes when it removes an organisation
    // left by Cancel.
    if (Tag == 1)
        NoteWrittenRow(&db, QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"), orgNo);
}

// Read from the row and not from the ID box, which showEvent fills only late in loading.
double TOrgForm::OrgNo()
{
    return FUdi.FieldByName(QStringLiteral("ORG_NO")).AsFloat();
}

// Builds the widgets and ties them to the row in two ways: plain boxes go through the Binder,
// while pickers, type buttons and the colour write their field themselves and call SetChanged.
// Boxes of the second kind that show a name for a key are not bound, so showEvent has to fill
// them.
void TOrgForm::BuildGeneral(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    auto* form = new QFormLayout;
    NameE = Edit(page, "NameE");
    NameE->setMaxLength(128);
    Name1E = Edit(page, "Name1E");
    Name2E = Edit(page, "Name2E");
    CodeE = Edit(page, "CodeE");
    NoE = Edit(page, "NoE", true);
    UpOrgE = Edit(page, "UpOrgE", true);
    CityE = Edit(page, "CityE", true);
    CountryE = Edit(page, "CountryE", true);
    ZipE = Edit(page, "ZipE");
    Address1E = Edit(page, "Address1E");
    Address2E = Edit(page, "Address2E");
    Phone1E = Edit(page, "Phone1E");
    Phone2E = Edit(page, "Phone2E");
    FaxE = Edit(page, "FaxE");
    EmailE = Edit(page, "EmailE");
    WwwE = Edit(page, "WwwE");
    PmtE = Edit(page, "PmtE", true);
    PmtE->setToolTip(QStringLiteral("Форма оплаты"));
    TrfE = Edit(page, "TrfE", true);
    ColorE = Edit(page, "ColorE");
    SaldoRubE = Edit(page, "SaldoRubE", true);
    SaldoUsdE = Edit(page, "SaldoUsdE", true);
    NotesE = new QPlainTextEdit(page);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(60);
    auto* typeBox = new QGroupBox(QStringLiteral("Тип "), page);
    auto* typeL = new QHBoxLayout(typeBox);
    TypeOrgRB = new QRadioButton(QStringLiteral("Организация"), typeBox);
    TypeInsRB = new QRadioButton(QStringLiteral("Страховая"), typeBox);
    TypeFamRB = new QRadioButton(QStringLiteral("Семья"), typeBox);
    TypeOrgRB->setObjectName(QStringLiteral("TypeOrgRB"));
    TypeInsRB->setObjectName(QStringLiteral("TypeInsRB"));
    TypeFamRB->setObjectName(QStringLiteral("TypeFamRB"));
    for (QRadioButton* rb : {TypeOrgRB, TypeInsRB, TypeFamRB}) {
        typeL->addWidget(rb);
        // clicked comes only from the user, not from setChecked, so showing a record in showEvent
        // neither writes the type nor marks the card as changed.
        connect(rb, &QRadioButton::clicked, this, [this] {
            FUdi.FieldByName(QStringLiteral("ORG_TYPE"))
                .SetAsString(TypeInsRB->isChecked()   ? QStringLiteral("INS")
                             : TypeFamRB->isChecked() ? QStringLiteral("FAM")
                                                      : QStringLiteral("ORG"));
            SetChanged(true);
        });
    }
    form->addRow(QStringLiteral("Наименование:"), NameE);
    form->addRow(QStringLiteral("Наименование 1:"), Name1E);
    form->addRow(QStringLiteral("Наименование 2:"), Name2E);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(typeBox);
    form->addRow(QStringLiteral("ID:"), NoE);
    // Returns a row with the box and its "..." button. The pick function runs inside Guard, and it
    // alone writes the field, the box and the changed mark, so a picker that is cancelled leaves
    // all three as they were.
    const auto withButton = [this, page](QLineEdit* edit, const QString& hint, auto pick) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* b = new QPushButton(QStringLiteral("..."), page);
        b->setToolTip(hint);
        b->setMaximumWidth(30);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, Guard(pick));
        return row;
    };
    form->addRow(QStringLiteral("Вышестоящая:"),
                 withButton(UpOrgE, QStringLiteral("Выбор вышестоящей "), [this] {
                     TPickResult r;
                     if (RunPicker(TPickerKind::Org, {}, r)) {
                         // The key is what the row keeps; the name is only shown, and showEvent
                         // reads it again by the key.
                         FUdi.FieldByName(QStringLiteral("ORG_ORG_NO")).SetAsFloat(r.Key);
                         UpOrgE->setText(r.Name);
                         SetChanged(true);
                     }
                 }));
    form->addRow(
        QStringLiteral("Страна:"), withButton(CountryE, QStringLiteral("Выбор страны"), [this] {
            TPickResult r;
            if (RunPicker(TPickerKind::Country, {}, r)) {
                FUdi.FieldByName(QStringLiteral("ORG_COUNTRY_NO")).SetAsFloat(r.Key);
                // The row keeps the name beside the key, cut to 32 characters, while the box shows
                // it whole. When the card is opened again the box is filled from ORG_COUNTRY and
                // so shows the cut text.
                FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).SetAsString(r.Name.left(32));
                CountryE->setText(r.Name);
                SetChanged(true);
            }
        }));
    form->addRow(
        QStringLiteral("Город:"), withButton(CityE, QStringLiteral("Выбор города"), [this] {
            TSettlementChain chain;
            if (!SelectSettlement(QString(), chain))
                return;
            // A settlement brings its country with it, so both pairs of key and name are written
            // together; otherwise the city could stand beside a country chosen earlier.
            FUdi.FieldByName(QStringLiteral("ORG_CIT_NO")).SetAsFloat(chain.SettNo);
            FUdi.FieldByName(QStringLiteral("ORG_CITY")).SetAsString(chain.SettName.left(15));
            FUdi.FieldByName(QStringLiteral("ORG_COUNTRY_NO")).SetAsFloat(chain.CtryNo);
            FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).SetAsString(chain.CtryName.left(32));
            CityE->setText(chain.SettName);
            CountryE->setText(chain.CtryName);
            SetChanged(true);
        }));
    TerrE = Edit(page, "TerrE", true);
    form->addRow(QStringLiteral("Регион:"),
                 withButton(TerrE, QStringLiteral("Выбор территории"), [this] {
                     double key = 0;
                     QString name;
                     if (!SelectTerritory(QString(), key, name))
                         return;
                     FUdi.FieldByName(QStringLiteral("ORG_TERR_NO")).SetAsFloat(key);
                     TerrE->setText(name);
                     SetChanged(true);
                 }));
    form->addRow(QStringLiteral("Индекс:"), ZipE);
    form->addRow(QStringLiteral("Адрес факт.:"), Address1E);
    form->addRow(QStringLiteral("Адрес почт.:"), Address2E);
    grid->addLayout(form, 0, 0);
    auto* form2 = new QFormLayout;
    form2->addRow(QStringLiteral("Тел. 1:"), Phone1E);
    form2->addRow(QStringLiteral("Тел. 2:"), Phone2E);
    form2->addRow(QStringLiteral("Факс:"), FaxE);
    form2->addRow(QStringLiteral("E-mail:"), EmailE);
    form2->addRow(QStringLiteral("WWW:"), WwwE);
    form2->addRow(QStringLiteral("ФО:"),
                  withButton(PmtE, QStringLiteral("Выбор формы оплаты по умолчанию"), [this] {
                      const double key = PickPayMethod(PmtE);
                      if (key == 0)
                          return;
                      // A key of 0 has left above as nothing chosen, so a cancelled choice does
                      // not clear the payment method the row had.
                      FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).SetAsFloat(key);
                      SetChanged(true);
                  }));
    form2->addRow(QStringLiteral("Тариф:"), withButton(TrfE, QStringLiteral("Тариф"), [this] {
                      const double key = PickTariff(TrfE);
                      if (key == 0)
                          return;
                      FUdi.FieldByName(QStringLiteral("ORG_TRF_NO")).SetAsFloat(key);
                      SetChanged(true);
                  }));
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(ColorE, 1);
    ColorBtn = new QPushButton(QStringLiteral("..."), page);
    ColorBtn->setObjectName(QStringLiteral("ColorBtn"));
    ColorBtn->setToolTip(QStringLiteral("Цвет"));
    ColorBtn->setMaximumWidth(30);
    colorRow->addWidget(ColorBtn);
    connect(ColorBtn, &QPushButton::clicked, this, Guard([this] { PickColor(); }));
    form2->addRow(QStringLiteral("Цвет:"), colorRow);
    form2->addRow(QStringLiteral("Сальдо всего, руб.:"), SaldoRubE);
    form2->addRow(QStringLiteral("Сальдо всего, USD:"), SaldoUsdE);
    form2->addRow(QStringLiteral("Краткое описание "), NotesE);
    // Dates, staff and the trust threshold with its currency.
    auto* establ = Edit(page, "EstablE");
    MailerE = Edit(page, "MailerE");
    auto* mailer = MailerE;
    auto* changed = Edit(page, "ChangeE", true);
    auto* employees = Edit(page, "EmployeesE");
    auto* kreMax = Edit(page, "KreMaxE");
    auto* kreCur = new QComboBox(page);
    kreCur->setObjectName(QStringLiteral("KreCurCB"));
    {
        TQuery cur(&RequireMainDatabase());
        cur.SetSql(QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by "
                                  "CURRENCY_NO"));
        cur.Open();
        // The denotation is what the user sees, and the number goes along as the item's data,
        // which is what the threshold's currency column holds.
        for (; !cur.Eof(); cur.Next())
            kreCur->addItem(cur.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(),
                            cur.FieldByName(QStringLiteral("CURRENCY_NO")).Value());
        cur.Close();
    }
    auto* threshold = new QHBoxLayout;
    threshold->addWidget(kreMax, 1);
    threshold->addWidget(kreCur);
    form->addRow(QStringLiteral("Год основания:"), establ);
    form->addRow(QStringLiteral("Кол-во работников:"), employees);
    auto* mailerRow = new QHBoxLayout;
    mailerRow->addWidget(mailer, 1);
    MailerBtn = new QPushButton(QStringLiteral("..."), page);
    MailerBtn->setObjectName(QStringLiteral("MailerBtn"));
    MailerBtn->setToolTip(QStringLiteral("Календарь"));
    MailerBtn->setMaximumWidth(30);
    mailerRow->addWidget(MailerBtn);
    connect(MailerBtn, &QPushButton::clicked, this, Guard([this] { PickMailerDate(); }));
    form->addRow(QStringLiteral("Дата сверки:"), mailerRow);
    form->addRow(QStringLiteral("Дата изменения:"), changed);
    form->addRow(QStringLiteral("Порог доверия:"), threshold);
    Binder()
        .BindDate(establ, &FUdi, QStringLiteral("ORG_DATE_ESTABL"))
        .BindDate(mailer, &FUdi, QStringLiteral("ORG_DATE_MAILER"))
        .BindDate(changed, &FUdi, QStringLiteral("ORG_DATE_CHANGE"))
        .Bind(employees, &FUdi, QStringLiteral("ORG_EMPLOYEES"))
        .Bind(kreMax, &FUdi, QStringLiteral("ORG_KRE_MAX"))
        .Bind(kreCur, &FUdi, QStringLiteral("ORG_KRE_CUR_NO"));
    auto* advBox = new QGroupBox(QStringLiteral("Рекламный источник  "), page);
    advBox->setObjectName(QStringLiteral("AdvGB"));
    auto* advForm = new QFormLayout(advBox);
    AdgCB = new QComboBox(advBox);
    AdgCB->setObjectName(QStringLiteral("AdgCB"));
    AdsCB = new QComboBox(advBox);
    AdsCB->setObjectName(QStringLiteral("AdsCB"));
    AdsCB->setMaxVisibleItems(10);
    {
        TQuery adg(&RequireMainDatabase());
        adg.SetSql(QStringLiteral("select ADG_NO, ADG_NAME from ADVGROUPS order by ADG_NAME"));
        adg.Open();
        for (; !adg.Eof(); adg.Next())
            AdgCB->addItem(adg.Fields(1).AsString(), adg.Fields(0).Value());
    }
    advForm->addRow(QStringLiteral("Группа:"), AdgCB);
    advForm->addRow(QStringLiteral("Источник:"), AdsCB);
    form2->addRow(advBox);
    // Another group offers its own sources: the source chosen before goes.
    connect(AdgCB, &QComboBox::activated, this, [this] {
        // activated is sent only for a choice of the user, so filling the box or showing a record
        // does not clear the stored source.
        FillAdvSources(AdgCB->currentData());
        // The field is cleared only while the row is being inserted or edited.
        if (FUdi.State() != TQuery::TState::Browse)
            FUdi.FieldByName(QStringLiteral("ORG_ADS_NO")).Clear();
    });
    Binder()
        .Bind(AdgCB, &FUdi, QStringLiteral("ORG_ADG_NO"))
        .Bind(AdsCB, &FUdi, QStringLiteral("ORG_ADS_NO"));
    grid->addLayout(form2, 0, 1);
    // The description in rich text, stored as RTF.
    auto* descBox = new QGroupBox(QStringLiteral("Описание"), page);
    auto* descL = new QVBoxLayout(descBox);
    DescriptionE = new QTextEdit(descBox);
    DescriptionE->setObjectName(QStringLiteral("DescriptionE"));
    DescriptionE->setAcceptRichText(true);
    auto* fmt = new QHBoxLayout;
    const std::tuple<const char*, const char*, const char*> styles[] = {
        {"BoldBtn", "Ж", "Полужирный"},
        {"ItalicBtn", "К", "Курсив"},
        {"UnderlineBtn", "Ч", "Подчеркнутый"}};
    for (const auto& [name, text, hint] : styles) {
        auto* b = Button(descBox, fmt, name, QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setMaximumWidth(30);
        // A copy for the lambda: it runs on later clicks, long after this loop has ended.
        const QString kind = QLatin1String(name);
        connect(b, &QPushButton::clicked, this, [this, kind] {
            // Each button turns its own property over from the state at the cursor: bold text
            // becomes normal, normal text bold. Only that property is set in the new format, and
            // the merge leaves the others, so bold text stays bold when it is made italic.
            const QTextCharFormat now = DescriptionE->currentCharFormat();
            QTextCharFormat f;
            if (kind == u"BoldBtn")
                f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
            else if (kind == u"ItalicBtn")
                f.setFontItalic(!now.fontItalic());
            else
                f.setFontUnderline(!now.fontUnderline());
            DescriptionE->mergeCurrentCharFormat(f);
            // The click took the focus to the button; it goes back so that the user can type on in
            // the new format.
            DescriptionE->setFocus();
        });
    }
    fmt->addStretch();
    descL->addLayout(fmt);
    descL->addWidget(DescriptionE);
    grid->addWidget(descBox, 1, 0);
    grid->setRowStretch(1, 1);
    Binder().Bind(
        DescriptionE, &FUdi, QStringLiteral("ORG_TEXT"),
        [](const QVariant& v, QTextEdit* e) { ShowStoredText(e, v); },
        [](const QTextEdit* e) {
            // An empty description is stored as null and not as RTF without text.
            return e->document()->isEmpty() ? QVariant() : QVariant(RichTextToBlob(e->document()));
        });

    Binder()
        .Bind(NameE, &FUdi, QStringLiteral("ORG_NAME"))
        .Bind(Name1E, &FUdi, QStringLiteral("ORG_NAME1"))
        .Bind(Name2E, &FUdi, QStringLiteral("ORG_NAME2"))
        .Bind(CodeE, &FUdi, QStringLiteral("ORG_CODE"))
        .Bind(ZipE, &FUdi, QStringLiteral("ORG_ZIP"))
        .Bind(CityE, &FUdi, QStringLiteral("ORG_CITY"))
        .Bind(Address1E, &FUdi, QStringLiteral("ORG_ADDRESS1"))
        .Bind(Address2E, &FUdi, QStringLiteral("ORG_ADDRESS2"))
        .Bind(Phone1E, &FUdi, QStringLiteral("ORG_PHONE1"))
        .Bind(Phone2E, &FUdi, QStringLiteral("ORG_PHONE2"))
        .Bind(FaxE, &FUdi, QStringLiteral("ORG_PHONE3"))
        .Bind(EmailE, &FUdi, QStringLiteral("ORG_PHONE4"))
        .Bind(WwwE, &FUdi, QStringLiteral("ORG_WWW"))
        .Bind(NotesE, &FUdi, QStringLiteral("ORG_NOTES"));
    NotesE->setPlaceholderText(QStringLiteral("не более 128 знаков"));
    // Lengths of the columns, so that a store is never refused for a long text.
    const std::pair<QLineEdit*, int> lengths[] = {{Name1E, 254}, {Name2E, 254},    {CodeE, 32},
                                                  {ZipE, 12},    {Address1E, 128}, {Address2E, 128},
                                                  {Phone1E, 20}, {Phone2E, 20},    {FaxE, 20},
                                                  {EmailE, 128}, {WwwE, 128}};
    for (const auto& [edit, length] : lengths)
        edit->setMaxLength(length);
    connect(NotesE, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = NotesE->toPlainText();
        // setPlainText sends textChanged again, but the second pass finds 128 characters and
        // stops. A pasted text of 130 thus loses its last 2. The cursor is moved because
        // setPlainText puts it at the start.
        if (text.size() > 128) {
            NotesE->setPlainText(text.left(128));
            NotesE->moveCursor(QTextCursor::End);
        }
    });
    // A colour typed as a number of at most 9 characters paints the edit.
    connect(ColorE, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int colour = t.trimmed().toInt(&ok);
        // A text that is refused leaves the row and the paint at the last good colour. Nine digits
        // give at most 999999999, which fits an int. textEdited is sent for typing only, so the
        // setText calls in PickColor and showEvent do not come here.
        if (t.isEmpty() || t.size() > 9 || !ok)
            return;
        FUdi.FieldByName(QStringLiteral("ORG_COLOR")).SetAsInteger(colour);
        PaintColor(colour);
        SetChanged(true);
    });
}

// The colour is kept as the system stores colours (red in the low byte).
void TOrgForm::PaintColor(qint64 colour)
{
    // Only the low three bytes count as colour; higher bits are dropped. 255 is 0x0000FF and
    // paints red, 16711680 is 0xFF0000 and paints blue.
    const QColor c = ColorRefToQColor(TColorRef(colour & 0xFFFFFF));
    ColorE->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

// Changes the row, the number in the box and its background together, and returns false with
// nothing changed when the dialog is cancelled.
bool TOrgForm::PickColor()
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    const TField field = FUdi.FieldByName(QStringLiteral("ORG_COLOR"));
    // A null colour is not the same as 0, which is black, so for null the dialog keeps its own
    // starting colour.
    if (!field.IsNull())
        dialog.setCurrentColor(ColorRefToQColor(TColorRef(field.AsLargeInt() & 0xFFFFFF)));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return false;
    const QColor c = dialog.selectedColor();
    // Red goes into the low byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, the
    // number shown in the box and read back by PaintColor.
    const qint64 value = qint64(MakeColor(c.red(), c.green(), c.blue()));
    field.SetAsInteger(value);
    ColorE->setText(QString::number(value));
    PaintColor(value);
    SetChanged(true);
    return true;
}

// Serves a date box of the payments period. Picking a date also switches the period filter on, and
// the list is reloaded once.
bool TOrgForm::PickPeriodDate(QLineEdit* edit)
{
    // A text that is not a date in the form dd.MM.yyyy, an empty one included, opens the calendar
    // at today.
    const QDate shown = QDate::fromString(edit->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    PickDateForm()->SetDate(shown.isValid() ? shown : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    edit->setText(PickDateForm()->GetDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Setting a box that is already ticked sends no signal, so in that case the reload has to be
    // called here.
    if (PeriodCB->isChecked())
        RefreshPayments();
    else
        PeriodCB->setChecked(true); // which reloads
    return true;
}

bool TOrgForm::PickPmtFilter()
{
    const double key = PickPayMethod(PmtFilterE);
    if (key == 0)
        return false;
    // Set before either way of reloading, because RefreshPayments reads it to build the filter.
    PmtFilterNo = key;
    if (PmtFilterCB->isChecked())
        RefreshPayments();
    else
        PmtFilterCB->setChecked(true); // which reloads
    return true;
}

// Writes the date to both the row and the box. The box is bound to the same column, so the two
// have to agree when the Binder stores its texts.
bool TOrgForm::PickMailerDate()
{
    const TField field = FUdi.FieldByName(QStringLiteral("ORG_DATE_MAILER"));
    PickDateForm()->SetDate(field.IsNull() ? QDate::currentDate() : field.AsDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    const QDate date = PickDateForm()->GetDate();
    // The column takes a date with a time, so the chosen day is stored as its midnight.
    field.SetAsDateTime(QDateTime(date, QTime(0, 0)));
    MailerE->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    SetChanged(true);
    return true;
}

void TOrgForm::BuildRequisites(QWidget* page)
{
    auto* form = new QFormLayout(page);
    Address3E = Edit(page, "Address3E");
    form->addRow(QStringLiteral("Юр. адрес:"), Address3E);
    Binder().Bind(Address3E, &FUdi, QStringLiteral("ORG_ADDRESS3"));
    // Each pair makes a labelled box bound to its column, so a new requisite needs only a new line
    // here. The object name is the column with an E added, for example ORG_BIKE for ORG_BIK.
    const std::pair<const char*, const char*> fields[] = {{"В лице:", "ORG_INFACE"},
                                                          {"Руководитель:", "ORG_SENIORS"},
                                                          {"р/с:", "ORG_ACCOUNT"},
                                                          {"Банк:", "ORG_BANK"},
                                                          {"Корр. счет:", "ORG_CORRACC"},
                                                          {"БИК:", "ORG_BIK"},
                                                          {"ИНН:", "ORG_INN"},
                                                          {"КПП:", "ORG_KPP"},
                                                          {"ОКОНХ:", "ORG_OKONH"},
                                                          {"ОКПО:", "ORG_OKPO"},
                                                          {"ОГРН:", "ORG_OGRN"}};
    for (const auto& [label, field] : fields) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(field) + QStringLiteral("E"));
        form->addRow(QString::fromUtf8(label), e);
        Binder().Bind(e, &FUdi, QLatin1String(field));
    }
}

// The first show loads the card: defaults for a new record, the bound boxes, the hook, the unbound
// names and then the lists. FLoaded keeps this to one run for a form.
void TOrgForm::showEvent(QShowEvent* event)
{
    if (!FLoaded) {
        const bool isNew = Tag == 1;
        // Read before the base class's showEvent clears the mark, and put back at the end of
        // loading, so that edits kept from a refused store still count as changes.
        const bool changedBefore = Changed();
        // Shown again after a refused store: the values the user left are kept, no defaults
        // over them.
        const bool again = EditorShownAgain(this);
        if (isNew && !again) {
            FUdi.FieldByName(QStringLiteral("ORG_KRE_CUR_NO"))
                .SetAsFloat(PreValue(&TPreDM::BaseCurNo));
            // Makes the new number known outside the card; the data module may be absent.
            if (UdiDM())
                UdiDM()->NewOrgNo = OrgNo();
            FUdi.FieldByName(QStringLiteral("ORG_TYPE")).SetAsString(QStringLiteral("ORG"));
            FUdi.FieldByName(QStringLiteral("ORG_NAME")).SetAsString(NewOrgName().left(128));
            FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).SetAsFloat(PreValue(&TPreDM::PmtNo));
        }
        // The sources must be in the box before the base class shows the record, or the stored
        // source would have no item to be selected.
        FillAdvSources(FUdi.FieldByName(QStringLiteral("ORG_ADG_NO")).Value());
        TEditorForm::showEvent(event); // shows the record, clears the mark
        // Set only once the record is shown: until then StoreWithTabCommit returns at once, and
        // done does not keep a cancelled new organisation.
        FLoaded = true;
        const TDatabase& db = RequireMainDatabase();
        // FWork is shared by the forms that RunOrgCard makes for one card, so only the first of
        // them records the state at opening. A later form would see a commit count that the tabs'
        // own commits had already raised, and done compares with this one.
        if (!std::exchange(FWork->Opened, true)) {
            FWork->OpenedInTransaction = db.InTransaction();
            FWork->CommitsWhenOpened = db.ContinuedCommits();
        }
        // The tabs' commits store what the card keeps beside them; once one came, an OK the
        // database refuses shows the card again with the user's work (the step is told of the
        // commits here: the card runs its protocol without a transaction of its own).
        if (!again)
            SetCancelRepair(FUdi, TCancelRepair());
        // The id is kept for the destructor, which takes the hook out again.
        FContinueHook = RequireMainDatabase().AddBeforeContinue([this] { StoreWithTabCommit(); });
        NoE->setText(KeyText(OrgNo()));
        // The choice of button and the value set are separate: a type other than the three picks
        // the organisation button but sets it to false, so the card does not show a type that the
        // row does not have.
        const QString type = FUdi.FieldByName(QStringLiteral("ORG_TYPE")).AsString();
        (type == QStringLiteral("INS")   ? TypeInsRB
         : type == QStringLiteral("FAM") ? TypeFamRB
                                         : TypeOrgRB)
            ->setChecked(type == QStringLiteral("INS") || type == QStringLiteral("FAM") ||
                         type == QStringLiteral("ORG"));
        // Reads the name for a key. 0 stands for no key and gives an empty text without a query.
        const auto nameOf = [](const char* sql, double key) {
            return key == 0 ? QString()
                            : SelectStr(QLatin1String(sql), {{QStringLiteral("K"), key}});
        };
        // A parent of 0 is shown as N/A, unlike the other keys, which show an empty box.
        const double upOrg = FUdi.FieldByName(QStringLiteral("ORG_ORG_NO")).AsFloat();
        UpOrgE->setText(
            upOrg == 0 ? QStringLiteral("N/A")
                       : nameOf("select ORG_NAME from ORGANIZATIONS where ORG_NO = :K", upOrg));
        PmtE->setText(nameOf("select PMT_NAME from PAYMETHODS where PMT_NO = :K",
                             FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).AsFloat()));
        TrfE->setText(nameOf("select TRF_NAME from TARIFFS where TRF_NO = :K",
                             FUdi.FieldByName(QStringLiteral("ORG_TRF_NO")).AsFloat()));
        CountryE->setText(FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).AsString());
        TerrE->setText(nameOf("select TERR_NAME from TERRITORY where TERR_NO = :K",
                              FUdi.FieldByName(QStringLiteral("ORG_TERR_NO")).AsFloat()));
        ColorE->setText(
            FUdi.FieldByName(QStringLiteral("ORG_COLOR")).IsNull()
                ? QString()
                : QString::number(FUdi.FieldByName(QStringLiteral("ORG_COLOR")).AsInteger()));
        if (!FUdi.FieldByName(QStringLiteral("ORG_COLOR")).IsNull())
            PaintColor(FUdi.FieldByName(QStringLiteral("ORG_COLOR")).AsLargeInt());
        // Kept for two later uses: the old name in the audit note of AfterOk, and the name that
        // done falls back on when a cancelled new card has its name box empty.
        FNameWhenOpened = FUdi.FieldByName(QStringLiteral("ORG_NAME")).AsString();
        setWindowTitle(QStringLiteral("Организация: ") + NameE->text());
        // The currencies of the payments totals, the base currency first chosen.
        TotalsCurCB->blockSignals(true);
        // The box's signals stay blocked until the currency is chosen, so that nothing connected
        // to it runs on a half-filled box; RefreshAll below reads the final choice.
        TQuery cur(&RequireMainDatabase());
        cur.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        cur.Open();
        for (; !cur.Eof(); cur.Next())
            TotalsCurCB->addItem(cur.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(),
                                 cur.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat());
        cur.Close();
        // findData gives -1 when the base currency is not in the list, and the first entry is
        // taken then.
        const int base = TotalsCurCB->findData(PreValue(&TPreDM::BaseCurNo));
        TotalsCurCB->setCurrentIndex(base >= 0 ? base : 0);
        TotalsCurCB->blockSignals(false);
        try {
            // A list that cannot be read is reported, but the card stays open with its record.
            RefreshAll();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
        // A new card is stored on OK even without edits; an existing one only when changed, or
        // when it is shown again on values a refused store left unstored.
        SetChanged(isNew || changedBefore);
        NameE->setFocus();
        return;
    }
    // Later shows go round the base class's showEvent, which would show the record again over what
    // the user has typed.
    QDialog::showEvent(event);
}

// Both parts are needed for a record that can be found and sorted: a name of more than blanks,
// read from the box itself, and a type, read from the row because the type buttons write it there
// at once.
bool TOrgForm::Validate()
{
    if (NameE->text().trimmed().isEmpty() ||
        FUdi.FieldByName(QStringLiteral("ORG_TYPE")).AsString().isEmpty()) {
        ShowWarning(GetMes(1233));
        return false;
    }
    return true;
}

// Opens the card on a new organisation when key is 0 and on the given one otherwise, and returns
// whether it was stored. For a new one newKey gets the number drawn from the sequence even when
// the card was left by Cancel, so the caller has to look at the result first.
bool RunOrgCard(TQuery& udi, TQuery* list, double key, double* newKey)
{
    // The protocol runs without a transaction of its own, so that the tabs' commands commit
    // their own work; the row and its audit share the transaction begun when OK decides. Inside
    // a caller's transaction (the card opened from an editor) that is a savepoint there, and the
    // card's store commits as an inner editor's OK does: what the user confirmed in the card is
    // kept whatever the caller does next.
    TDatabase& db = RequireMainDatabase();
    bool began = false;
    QString savepoint;
    // Takes back what OK began: the whole transaction if it was begun here, else only the part
    // after the savepoint. Both marks are cleared before the rollback, so a second call does
    // nothing and the next OK can begin again.
    const auto undo = [&db, &began, &savepoint] {
        const bool own = std::exchange(began, false);
        const QString inner = std::exchange(savepoint, QString());
        if (own)
            db.Rollback();
        else if (!inner.isEmpty() && db.InTransaction())
            db.RollbackToSavepoint(inner);
    };
    // One work record for all the forms of this call, so that a card shown again after a refused
    // store still knows which members and documents its earlier form moved.
    const auto work = std::make_shared<TOrgCardWork>();
    const TEditorFactory card = [&udi, &db, &began, &savepoint, &undo, work] {
        // Shown again after a store refused as changed by another user: that attempt's audit row
        // is undone, and OK begins anew, with what the tabs did before.
        undo();
        auto form = std::make_unique<TOrgForm>(udi);
        form->ShareWork(work);
        // Called by AfterOk, so the transaction opens only when the user has decided and not while
        // the card stands open. A second call changes nothing while one of the marks is set. The
        // captured locals live until this function returns.
        form->BeforeStore = [&db, &began, &savepoint] {
            if (began || !savepoint.isEmpty())
                return;
            began = db.StartTransaction();
            // StartTransaction gives false inside a caller's transaction; the savepoint then marks
            // where the card's own store begins, so that undo leaves the caller's earlier work
            // alone.
            if (!began)
                savepoint = db.Savepoint();
        };
        return std::unique_ptr<TEditorForm>(form.release());
    };
    bool stored = false;
    try {
        if (key == 0) {
            double drawn = 0;
            stored = InsertViaFormKey(udi, list, QStringLiteral("ORG_NO_SEQ"),
                                      QStringLiteral("ORG_NO"), card, nullptr, drawn);
            if (newKey)
                *newKey = drawn;
        } else {
            stored = UpdateViaFormKey(udi, list, nullptr, QStringLiteral("ORG_NO"), card, key);
        }
    } catch (...) {
        try {
            undo();
        } catch (const EDatabaseError&) {
            // Already failing; the first error is the one told.
        }
        throw;
    }
    if (!stored) {
        // Covers an OK that had begun its store but did not finish it; with nothing begun, undo
        // has no effect.
        undo();
    } else if (std::exchange(began, false)) {
        db.Commit();
    } else if (!savepoint.isEmpty() && db.InTransaction()) {
        // The caller's work so far is stored with the card; the caller goes on in a new
        // transaction, whose Cancel undoes only what comes after.
        db.ReleaseSavepoint(std::exchange(savepoint, QString()));
        db.CommitAndContinue();
    }
    return stored;
}

namespace {

// The records a new card's tabs may store in their own editors, each naming its organisation.
bool OrgHasRecords(double orgNo)
{
    // PERSONS is left out on purpose of the rule in done: members are people who existed before
    // and are given back, while these rows were made for the organisation and need it to exist.
    for (const char* sql : {"select count(*) from CONTRACTS where CNT_ORG_NO = :OrgNo",
                            "select count(*) from VISITS where VIS_ORG_NO = :OrgNo",
                            "select count(*) from DOCTEMPLETS where DOT_ORG_NO = :OrgNo",
                            "select count(*) from ORDERS where ORD_ORG_NO = :OrgNo",
                            "select count(*) from PATSALDO where PSA_ORG_NO = :OrgNo"})
        if (SelectInt(QLatin1String(sql), {{QStringLiteral("OrgNo"), orgNo}}) > 0)
            return true;
    return false;
}

} // namespace

// Runs up to two repairs before the base class closes the card, both only when the result is not
// OK. The first gives back what the tabs took, or corrects a stored balance; the second keeps a
// new organisation that records still name. The order matters, as the second looks at what the
// first left.
void TOrgForm::done(int result)
{
    // The tabs' work needs a repair only where a commit kept it: inside a caller's transaction
    // that is a child's commit; else the caller's rollback takes it back with the rest. (The
    // repair ran whatever came, and its commit stored the caller's open work with it.)
    const TDatabase& main = RequireMainDatabase();
    // A card opened outside a transaction counts as kept, since TabCommand commits there itself.
    // Inside one the counts decide: 3 at opening and 3 now means nothing became durable and no
    // repair is due, 3 and then 4 means a commit has kept the work.
    const bool kept =
        !FWork->OpenedInTransaction || main.ContinuedCommits() != FWork->CommitsWhenOpened;
    if (result != 1 && kept &&
        (!FWork->MembersBefore.isEmpty() || !FWork->DocsBefore.isEmpty() ||
         FWork->PaymentsChanged)) {
        // The repair works on copies of these values and not on the form, because it can run again
        // after the card is gone.
        const double orgNo = OrgNo();
        const bool isNew = Tag == 1;
        // The shared lists are emptied as they are copied, so that another call of done finds
        // nothing left to repair.
        const auto members = std::exchange(FWork->MembersBefore, {});
        const auto docs = std::exchange(FWork->DocsBefore, {});
        const bool payments = std::exchange(FWork->PaymentsChanged, false);
        const TWrittenRows written = StepWrittenRows(FUdi);
        RunCancelRepair(RequireMainDatabase(), [=](TDatabase& db) {
            // A new organisation left by Cancel: the members and documents it took are given
            // back to what they belonged to, as long as they still belong to it. (Left as they
            // were, they pointed at an organisation that was never stored.)
            const auto putBack = [&](const QString& sql,
                                     const QList<std::pair<double, double>>& rows) {
                // Walked from the last pair to the first. If a key stands twice, say (7, 5) and
                // then (7, 9), row 7 gets 9 first; the pair with 5 then matches nothing, because
                // the row no longer names this organisation.
                for (auto it = rows.crbegin(); it != rows.crend(); ++it)
                    ExecSqlTextOn(sql, &db,
                                  {{QStringLiteral("Key"), it->first},
                                   {QStringLiteral("Before"), it->second},
                                   {QStringLiteral("OrgNo"), orgNo}});
            };
            if (isNew) {
                putBack(QStringLiteral("update PERSONS set PER_OWN_ORG_NO = :Before where PER_NO "
                                       "= :Key and PER_OWN_ORG_NO = :OrgNo"),
                        members);
                putBack(QStringLiteral("update DOCTEMPLETS set DOT_ORG_NO = :Before where DOT_NO "
                                       "= :Key and DOT_ORG_NO = :OrgNo"),
                        docs);
                // Stored with a tab's commit and named by nothing now: it goes, unless another
                // user changed it meanwhile.
                if (!OrgNamed(orgNo)) {
                    const QVariantMap key{{QStringLiteral("OrgNo"), orgNo}};
                    TWrittenRecord record;
                    record.Caption = QStringLiteral("организация ID %1").arg(qint64(orgNo));
                    record.Parts = {{QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"),
                                     QStringLiteral("select ORG_NO from ORGANIZATIONS where "
                                                    "ORG_NO = :OrgNo"),
                                     key}};
                    RemoveWrittenRecord(db, written, record);
                }
            } else if (payments) {
                // A stored organisation keeps the payments its editors stored: its balance,
                // which only the card's OK would have written, follows them. (Left as it was,
                // the stored balance differed from the stored payments.)
                const TOrgBalance b = OrgBalance(orgNo);
                ExecSqlTextOn(QStringLiteral("update ORGANIZATIONS set ORG_SALDO_RUB = :Rub, "
                                             "ORG_SALDO_USD = :Usd where ORG_NO = :OrgNo"),
                              &db,
                              {{QStringLiteral("Rub"), b.Rub},
                               {QStringLiteral("Usd"), b.Usd},
                               {QStringLiteral("OrgNo"), orgNo}});
            }
        });
    }
    // Then, on a new organisation whose tabs stored records in their own editors (a contract, an
    // event, a document, an invoice, a payment): those records were confirmed there and stay, so
    // the organisation they name is kept as their organisation, stored whole as a record that
    // stands on its own: its name (a name the card left empty is made of its number), type,
    // currency and payment method, and the balance of its stored payments, as its OK stores it,
    // and nothing else of the card's unconfirmed work. (Left unstored, the records pointed at an
    // organisation that was never stored; stored without a balance, its balance disagreed with
    // its payments.)
    if (result != 1 && Tag == 1 && FLoaded) {
        // Tag 1 and FLoaded limit this to a new card that was really shown; without loading, the
        // row has no defaults to store and the tabs had no chance to make records.
        const double orgNo = OrgNo();
        TDatabase& db = RequireMainDatabase();
        if (orgNo != 0) {
            QVariantMap row{{QStringLiteral("OrgNo"), orgNo}};
            // The first name that is not blank is taken: the one in the box, the one the card
            // opened with, or one made of the number, such as "Организация № 57".
            QString name = NameE->text().trimmed();
            if (name.isEmpty())
                name = FNameWhenOpened.trimmed();
            if (name.isEmpty())
                name = QStringLiteral("Организация № %1").arg(qint64(orgNo));
            row.insert(QStringLiteral("Name"), name.left(128));
            // The parameters carry the column names themselves, which is why the insert below
            // reads :ORG_TYPE beside :Name. The values are read now, while the row is still open.
            for (const char* field : {"ORG_TYPE", "ORG_KRE_CUR_NO", "ORG_PMT_NO"})
                row.insert(QLatin1String(field), FUdi.FieldByName(QLatin1String(field)).Value());
            // Asked when it runs: run again after a caller's rollback, it finds what is left.
            RunCancelRepair(db, [row, orgNo](TDatabase& on) {
                const QVariantMap key{{QStringLiteral("OrgNo"), orgNo}};
                // Two conditions guard the insert: the organisation is not there already, as it is
                // after a tab's commit stored it and the first repair kept it, and a record still
                // names it. Without the first the same ORG_NO would be inserted twice.
                if (SelectInt(QStringLiteral("select count(*) from ORGANIZATIONS where ORG_NO = "
                                             ":OrgNo"),
                              key) != 0 ||
                    !OrgHasRecords(orgNo))
                    return;
                const TOrgBalance b = OrgBalance(orgNo);
                QVariantMap p = row;
                p.insert(QStringLiteral("Now"), QDateTime::currentDateTime());
                p.insert(QStringLiteral("Rub"), b.Rub);
                p.insert(QStringLiteral("Usd"), b.Usd);
                ExecSqlTextOn(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, "
                                             "ORG_TYPE, ORG_KRE_CUR_NO, ORG_PMT_NO, "
                                             "ORG_DATE_CHANGE, ORG_SALDO_RUB, ORG_SALDO_USD) "
                                             "values (:OrgNo, :Name, :ORG_TYPE, :ORG_KRE_CUR_NO, "
                                             ":ORG_PMT_NO, :Now, :Rub, :Usd)"),
                              &on, p);
            });
        }
    }
    // Last, because the repairs above still read the row, the name box and the notes of written
    // rows.
    TEditorForm::done(result);
}

// Runs once OK is accepted. BeforeStore must come first: it opens the transaction or savepoint
// that holds both the audit row written here and the store that follows. It is empty when the card
// was not opened by RunOrgCard.
void TOrgForm::AfterOk()
{
    if (BeforeStore)
        BeforeStore();
    FUdi.FieldByName(QStringLiteral("ORG_DATE_CHANGE")).SetAsDateTime(QDateTime::currentDateTime());
    const QString name = FUdi.FieldByName(QStringLiteral("ORG_NAME")).AsString();
    // Remembered outside the card, through the reference that LastOrgName gives back.
    LastOrgName() = name;
    // In the edit's transaction: the row and its audit are stored together.
    if (Tag == 1)
        LogIfRight(AuditEvent::OrgIns, AuditLabel::Org, AuditAction::Insert, OrgNo(),
                   AuditNote(QStringLiteral("Новая: <") + name + QStringLiteral(" >")), 0, 0, 0,
                   OrgNo());
    else
        LogIfRight(AuditEvent::OrgUpd, AuditLabel::Org, AuditAction::Update, OrgNo(),
                   AuditNote(QStringLiteral("Изменена: Наименование 1: <") + FNameWhenOpened +
                             QStringLiteral(">, Наименование 2: <") + name + QStringLiteral(" >")),
                   0, 0, 0, OrgNo());
}

// The order follows what the lists read from each other: invoices can be filtered by the current
// contract, and payments and invoice events by the current invoice. Loaded the other way round,
// they would use the key of the earlier contents.
void TOrgForm::RefreshAll()
{
    RefreshMembers();
    RefreshContracts();
    RefreshInvoices();
    RefreshPayments();
    RefreshEvents();
    RefreshInvoiceEvents();
    RefreshDocs();
}

void TOrgForm::RefreshMembers()
{
    // The statement ends at "order by" because OpenOrgRows completes it with the list's sort; a
    // condition has to go before that point.
    OpenOrgRows(Members,
                QStringLiteral("select PER_NO, PER_FULL_NAME, PER_STAFF_POS, PER_ADDRESS1, "
                               "PER_PHONE1, PER_PHONE2, PER_ICQ, PER_EMAIL from PERSONS where "
                               "(PER_OWN_ORG_NO = :OrgNo) order by "),
                OrgNo());
    MembersL->setText(QStringLiteral("Сотрудники - ") + QString::number(Members->Count()));
}

void TOrgForm::RefreshContracts()
{
    OpenOrgRows(Contracts,
                QStringLiteral("select CNT_NO, CNT_NUMBER, CNT_DATE, CNT_NAME, CNT_CODE from "
                               "CONTRACTS where (CNT_ORG_NO = :OrgNo) order by "),
                OrgNo());
}

void TOrgForm::RefreshInvoices()
{
    // The statement grows line by line with the ticked filters, and a filter that needs a value
    // adds its parameter in the same step, so that text and parameters stay matched.
    QStringList l{QStringLiteral(
        "select ORD_NO, ORD_TITLE, ORD_DOC1_NO, ORD_DOC3_NO, ORD_STRT, ORD_FINI, ORD_PAID, "
        "PER_FULL_NAME, TRF_NAME, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE, CUR_DENOTE, DIV_NAME, "
        "DIV_COLOR, ORD_TEXT, ORD_CRN_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_PAT_NO, "
        "ORD_PMT_NO")};
    // The inner joins leave out an invoice whose doctor, tariff or currency is not found; only the
    // division may be missing.
    l << QStringLiteral("from ORDERS join PERSONS on (ORD_DOC1_NO = PER_NO) join TARIFFS on "
                        "(ORD_TRF_NO = TRF_NO) join CURRENCY on (ORD_CRN_NO = CURRENCY_NO) left "
                        "join DIVISIONS on (ORD_DIV_NO = DIV_NO)")
      << QStringLiteral("where (ORD_ORG_NO = :OrgNo)");
    QVariantMap p{{QStringLiteral("OrgNo"), OrgNo()}};
    if (ByContractCB->isChecked()) {
        l << QStringLiteral("and (ORD_CNT_NO = :CntNo)");
        p.insert(QStringLiteral("CntNo"), Contracts->CurrentKey());
    }
    if (FinishedCB->isChecked())
        l << QStringLiteral("and (ORD_FINI is not null)");
    if (PaidCB->isChecked())
        l << QStringLiteral("and (ORD_PAID is not null)");
    // The null test is needed because in SQL a comparison with null is not true, so the first part
    // alone would also drop invoices without a payment method.
    if (!BlackCB->isChecked())
        l << QStringLiteral("and ((ORD_PMT_NO <> 121) or (ORD_PMT_NO is null))");
    // Unticked, the list shows only invoices that name no patient, and both 0 and null count as
    // none.
    if (!PersonsCB->isChecked())
        l << QStringLiteral("and ((ORD_PAT_NO = 0) or (ORD_PAT_NO is null))");
    // Cleared first, so the label stays empty for a user who is not limited to a division. With
    // right 100020 the list takes only the invoices of the user's current division and the label
    // names it.
    InvDivL->clear();
    if (HasUserFunction(100020)) {
        l << QStringLiteral("and (ORD_DIV_NO = :DivNo)");
        p.insert(QStringLiteral("DivNo"), PreValue(&TPreDM::DivNo));
        InvDivL->setText(
            QStringLiteral("По отделению: <") +
            SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :DivNo"),
                      {{QStringLiteral("DivNo"), PreValue(&TPreDM::DivNo)}}) +
            QStringLiteral(">"));
    }
    l << QStringLiteral("order by ORD_STRT DESC, ORD_NO");
    Invoices->Open(l.join(u'\n'), p);
    InvCaptionL->setText(QStringLiteral("Счета - ") + QString::number(Invoices->Count()));
    // Totals; invoices in more than one currency cannot be added up.
    double all = 0, allKo = 0, closed = 0, closedKo = 0;
    bool oneCurrency = true;
    QString denote;
    // Read by row, without moving the current invoice (which reloads the lists that follow it).
    TQuery& q = Invoices->Query();
    const int rows = q.RecordCount();
    const int denoteCol = q.FindFieldIndex(QStringLiteral("CUR_DENOTE"));
    const int priceCol = q.FindFieldIndex(QStringLiteral("ORD_TOTAL_PRICE"));
    const int payCol = q.FindFieldIndex(QStringLiteral("ORD_TOTAL_PAY"));
    const int paidCol = q.FindFieldIndex(QStringLiteral("ORD_PAID"));
    for (int row = 0; row < rows; ++row) {
        const QString d = q.Value(row, denoteCol).toString();
        // Each row is compared with the one before: RUB, RUB, USD turns the flag off at the third
        // row, and nothing turns it on again. The null text before the first row keeps that row
        // from counting as a change.
        if (!denote.isNull() && d != denote)
            oneCurrency = false;
        denote = d;
        const double price = q.Value(row, priceCol).toDouble();
        const double pay = q.Value(row, payCol).toDouble();
        all += price;
        allKo += pay;
        // Paid invoices are summed apart, and the open sums are the difference: prices of 100
        // paid, 250 unpaid and 50 paid give 400 in all, 150 closed and 250 open.
        if (!q.Value(row, paidCol).isNull()) {
            closed += price;
            closedKo += pay;
        }
    }
    const auto show = [oneCurrency](QLabel* label, double v) {
        // 1234.5 is shown as 1234.50; with mixed currencies all six labels say N/A. An empty list
        // counts as one currency and shows 0.00.
        label->setText(oneCurrency ? QString::asprintf("%10.2f", v).trimmed()
                                   : QStringLiteral("N/A"));
    };
    show(InvTotalL, all);
    show(InvTotalKoL, allKo);
    show(InvClosedL, closed);
    show(InvClosedKoL, closedKo);
    show(InvOpenL, all - closed);
    show(InvOpenKoL, allKo - closedKo);
}

void TOrgForm::RefreshPayments()
{
    // The converted sums in the totals currency chosen now.
    const QString totals = TotalsCurCB->currentText();
    // PaymentCalcItems adds the computed columns KRE_CALC and DEB_CALC, which the totals below
    // read by name. CURRENCY is joined twice because the credit and debit sides each name their
    // own.
    QStringList l{QStringLiteral("select S.*, K.CUR_DENOTE KRE_DENOTE, D.CUR_DENOTE DEB_DENOTE, "
                                 "PMT_NAME, case when PSA_CHECK = 1 then '#' else '-' end "
                                 "CHECK_MARK, ") +
                      PaymentCalcItems(totals, GetMes(1255)),
                  QStringLiteral("from PATSALDO S join PAYMETHODS on (PSA_PMT_NO = PMT_NO) left "
                                 "join CURRENCY D on (S.PSA_CUR_NO_DEB = D.CURRENCY_NO) left join "
                                 "CURRENCY K on (S.PSA_CUR_NO_KRE = K.CURRENCY_NO)"),
                  QStringLiteral("where (PSA_ORG_NO = :OrgNo)")};
    QVariantMap p{{QStringLiteral("OrgNo"), OrgNo()}};
    // With no invoice in the list there is no key to filter by, and the tick then has no effect on
    // the payments.
    if (ByInvoiceCB->isChecked() && !Invoices->IsEmpty()) {
        l << QStringLiteral("and (PSA_ORD_NO = :OrdNo)");
        p.insert(QStringLiteral("OrdNo"), Invoices->CurrentKey());
    }
    // A period takes in its whole last day.
    const QDate from = QDate::fromString(FromE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    const QDate to = QDate::fromString(ToE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    // Both dates must be readable, or the period is not applied at all. The end is the start of
    // the next day: 01.03 to 31.03 takes payments from 1 March 00:00 up to, but not including, 1
    // April 00:00, so one made on the 31st at 18:30 is in.
    if (PeriodCB->isChecked() && from.isValid() && to.isValid()) {
        l << QStringLiteral("and (PSA_DATE >= :DateFrom)")
          << QStringLiteral("and (PSA_DATE < :DateTo)");
        p.insert(QStringLiteral("DateFrom"), QDateTime(from, QTime(0, 0)));
        p.insert(QStringLiteral("DateTo"), QDateTime(to.addDays(1), QTime(0, 0)));
    }
    if (PmtFilterCB->isChecked() && PmtFilterNo != 0) {
        l << QStringLiteral("and (PSA_PMT_NO = :PmtNo)");
        p.insert(QStringLiteral("PmtNo"), PmtFilterNo);
    }
    // No null test is needed here, unlike in the invoices: the inner join with PAYMETHODS has
    // already left out payments without a method.
    if (!BlackCB->isChecked())
        l << QStringLiteral("and (PSA_PMT_NO <> 121)");
    l << QStringLiteral("order by ") + Payments->Sort();
    Payments->Open(l.join(u'\n'), p);
    PayCaptionL->setText(QStringLiteral("Начисления и платежи - ") +
                         QString::number(Payments->Count()));
    // Totals: the converted sums of the rows, those that have one.
    double kre = 0, deb = 0;
    TQuery& q = Payments->Query();
    const int rows = q.RecordCount();
    const int kreCol = q.FindFieldIndex(QStringLiteral("KRE_CALC"));
    const int debCol = q.FindFieldIndex(QStringLiteral("DEB_CALC"));
    for (int row = 0; row < rows; ++row) {
        kre += q.Value(row, kreCol).toDouble();
        deb += q.Value(row, debCol).toDouble();
    }
    PayKreL->setText(Money(kre));
    PayDebL->setText(Money(deb));
    // Debit less credit: 500 debit and 800 credit give -300 on red, while zero counts as not
    // negative and is green.
    PaySaldoL->setText(Money(deb - kre));
    PaySaldoL->setStyleSheet(deb - kre >= 0 ? QStringLiteral("background: green; color: white;")
                                            : QStringLiteral("background: red; color: white;"));
    // The card's own balance is brought up to date with every reload. It is asked by the
    // organisation's number alone, so the filters above change the totals of the list but not this
    // balance.
    WriteBalance();
    UpdatePaymentCommands();
}

// Puts the balance into the row and into the two boxes, not into the database: it gets there with
// the store after OK or with StoreWithTabCommit.
TOrgBalance TOrgForm::WriteBalance()
{
    const TOrgBalance b = OrgBalance(OrgNo());
    FUdi.FieldByName(QStringLiteral("ORG_SALDO_RUB")).SetAsFloat(b.Rub);
    FUdi.FieldByName(QStringLiteral("ORG_SALDO_USD")).SetAsFloat(b.Usd);
    SaldoRubE->setText(Money(b.Rub));
    SaldoUsdE->setText(Money(b.Usd));
    return b;
}

void TOrgForm::UpdatePaymentCommands()
{
    // A verified payment, one with PSA_CHECK equal to 1, cannot be deleted, nor can any by a user
    // with only the right to read payments. Both delete buttons follow the same rule.
    const bool verified = Payments->Current(QStringLiteral("PSA_CHECK")).toInt() == 1;
    const bool canDelete =
        !Payments->IsEmpty() && !verified && !HasUserFunction(OrgRight::PayReadOnly);
    PsaDelBtn->setEnabled(canDelete);
    PsaDel2Btn->setEnabled(canDelete);
}

// Serves both event lists. With ofInvoice the text holds :OrdNo, and the caller must then bind it
// as well. Both lists are ordered by the sort of the Events list, so one choice of order applies
// to the two.
QString TOrgForm::EventsSql(bool ofInvoice) const
{
    QString sql = QStringLiteral(
        "select VIS_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, VIS_SOURCE, "
        "D.PER_FULL_NAME DOC_NAME, P.PER_FULL_NAME PAT_NAME, VIS_STA_NO, VIS_DOC_NO, VIS_VTY_NO, "
        "VTY_NAME, STA_NAME, VIS_TEXT, VIS_DATE_PS VIS_TIME_S, VIS_DATE_PF VIS_TIME_F\n"
        "from VISITS join PERSONS D on (VIS_DOC_NO = D.PER_NO) left join PERSONS P on "
        "(VIS_PAT_NO = P.PER_NO) join VISTYPES on (VIS_VTY_NO = VTY_NO) join STATES on "
        "(VIS_STA_NO = STA_NO)\n"
        "where (VIS_ORG_NO = :OrgNo)");
    if (ofInvoice)
        sql += QStringLiteral("\n  and (VIS_ORD_NO = :OrdNo)");
    // As in the invoices, events without a payment method are kept by the null test when method
    // 121 is hidden.
    if (!BlackCB->isChecked())
        sql += QStringLiteral("\nand ((VIS_PMT_NO <> 121) or (VIS_PMT_NO is null))");
    sql += QStringLiteral("\norder by ") + Events->Sort();
    return sql;
}

void TOrgForm::RefreshEvents()
{
    Events->Open(EventsSql(false), {{QStringLiteral("OrgNo"), OrgNo()}});
    EventsL->setText(QStringLiteral("Дела - События - Контакты - Документы - ") +
                     QString::number(Events->Count()));
}

void TOrgForm::RefreshInvoiceEvents()
{
    // Without an invoice there are no events of it to show.
    const double ordNo = Invoices->IsEmpty() ? -1 : Invoices->CurrentKey();
    // The organisation stays in the condition beside the invoice, so -1 finds no row, as long as
    // no event carries that number.
    InvEvents->Open(EventsSql(true),
                    {{QStringLiteral("OrgNo"), OrgNo()}, {QStringLiteral("OrdNo"), ordNo}});
    InvEventsL->setText(QStringLiteral("Документы и события по счету - ") +
                        QString::number(InvEvents->Count()));
    // The text box follows the list just opened, so that it does not keep the text of an event
    // that is no longer shown.
    ShowStoredText(InvEventTextE, InvEvents->Current(QStringLiteral("VIS_TEXT")));
}

// Fills the sources of one group and leaves none chosen; the caller or the Binder chooses
// afterwards. A null group finds no rows, because in SQL nothing equals null, and the box stays
// empty.
void TOrgForm::FillAdvSources(const QVariant& adgNo)
{
    AdsCB->clear();
    TQuery ads(&RequireMainDatabase());
    ads.SetSql(QStringLiteral(
        "select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = :AdgNo order by ADS_NAME"));
    ads.SetParam(QStringLiteral("AdgNo"), adgNo);
    ads.Open();
    for (; !ads.Eof(); ads.Next())
        AdsCB->addItem(ads.Fields(1).AsString(), ads.Fields(0).Value());
    // Adding the first item to an empty box selects it, so without this line the card would show a
    // source that nobody chose.
    AdsCB->setCurrentIndex(-1);
}

// The contract's text has a box in two places of the card; it is read once and shown in both, so
// they cannot differ.
void TOrgForm::ShowContractText()
{
    const QVariant text =
        CurrentText(Contracts, QStringLiteral("select CNT_TEXT from CONTRACTS where CNT_NO = :K"));
    ShowStoredText(CntTextE, text);
    ShowStoredText(CntText2E, text);
}

void TOrgForm::RefreshDocs()
{
    // Opened like the members and contracts, with the sort added by OpenOrgRows after "order by".
    OpenOrgRows(Docs,
                QStringLiteral("select DOT_NO, DOT_DATE, DOT_CODE, DOT_NUMBER, DOT_NAME from "
                               "DOCTEMPLETS where DOT_ORG_NO = :OrgNo order by "),
                OrgNo());
}
