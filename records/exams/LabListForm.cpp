/*
 * Edits one row of LABLISTS through the shared query UdiLliQuery, together with its addressees,
 * which are links in BASDIS. The fields wait in the query until the record is stored, while
 * addressees are written as soon as they are assigned. For a new list (Tag 1) showEvent therefore
 * sets up an account of committed addressees, a repair for Cancel and a hook that runs before
 * commits. StoreWithFirstAddressee and NoteCommitted keep the account up to date, and
 * RemoveCancelledList compares it with the database before removing the list. The grids read
 * through two queries of their own, and RefreshAddressees reloads the assigned one after changes.
 */
#include "records/exams/LabListForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Localization.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "records/exams/LabsData.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The widget has no parent yet; it gets one when its layout is installed on the form. A maxChars
// of 0 keeps Qt's own length limit.
QLineEdit* Edit(const char* name, bool readOnly = false, int maxChars = 0)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    if (maxChars > 0)
        e->setMaxLength(maxChars);
    return e;
}

QPushButton* Button(const char* name, const QString& text, const QString& hint = {})
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

QLabel* Bar(const QString& text)
{
    auto* bar = new QLabel(text);
    bar->setStyleSheet(QStringLiteral("background: #c0c0c0; padding: 2px; font-weight: bold"));
    return bar;
}

// `multi` is for the available bases, where several can be assigned in one go; assigned ones are
// removed one at a time. The cells are read-only, since changes go through the buttons and not
// through the grid.
QTableView* BasesGrid(const char* name, bool multi)
{
    auto* grid = new QTableView;
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Titles are set by column name, so both queries have to select these three columns under the same
// names.
void TitleBases(TQueryModel* model)
{
    model->SetColumnTitle(QStringLiteral("BAS_CODE"), QStringLiteral("Код"));
    model->SetColumnTitle(QStringLiteral("BAS_NAME"), QStringLiteral("Наименование"));
    model->SetColumnTitle(QStringLiteral("BAS_NO"), QStringLiteral("ID"));
}

// The addressees each new list's edit step committed, by the list's key, while the step lasts
// (its Cancel repair holds them).
QHash<double, std::weak_ptr<QList<double>>>& CommittedAddressees()
{
    // The map holds weak pointers, so it does not keep an account alive: the form and the Cancel
    // repair own it, and the entry expires once both have let go. A double works as the key
    // because list numbers are whole, and a double holds those exactly up to 2^53.
    static QHash<double, std::weak_ptr<QList<double>>> lists;
    return lists;
}

// With `fresh` a new edit step starts from an empty account, even if an older one under the same
// key is still alive. Without it the living account comes back, so that a form shown again shares
// the list its repair already holds. Expired entries are dropped on the way, which keeps the map
// from growing.
std::shared_ptr<QList<double>> CommittedAddresseesOf(double key, bool fresh)
{
    auto& lists = CommittedAddressees();
    for (auto it = lists.begin(); it != lists.end();)
        it = it->expired() ? lists.erase(it) : std::next(it);
    std::shared_ptr<QList<double>> list = fresh ? nullptr : lists.value(key).lock();
    if (!list) {
        list = std::make_shared<QList<double>>();
        lists.insert(key, list);
    }
    return list;
}

// A new list left by Cancel after a commit stored it: the rows this window wrote go, unless
// another workstation wrote into the list meanwhile (an examination, a value, an addressee, a
// contract), which keeps it whole and stored.
void RemoveCancelledList(TDatabase& db, double key, const QList<double>& addressees,
                         const TWrittenRows& written)
{
    const QVariantMap no{{QStringLiteral("No"), key}};
    TWrittenRecord record;
    record.Caption = QStringLiteral("список ID %1").arg(qint64(key));
    // Each part gives a table, its key column and a select for the keys that belong to this list.
    // The rows that refer to the list stand before the list's own row.
    record.Parts = {{QStringLiteral("LABORATORY"), QStringLiteral("LAB_NO"),
                     QStringLiteral("select LAB_NO from LABORATORY where LAB_LLI_NO = :No"), no},
                    {QStringLiteral("NOTES"), QStringLiteral("NOTE_NO"),
                     QStringLiteral("select NOTE_NO from NOTES where NOTE_LLI_NO = :No"), no},
                    {QStringLiteral("LABLISTS"), QStringLiteral("LLI_NO"),
                     QStringLiteral("select LLI_NO from LABLISTS where LLI_NO = :No"), no}};
    // Addressees and contracts have no key of their own: the list's must be those its commits
    // stored, and it has no contract.
    record.Check = [key, &addressees](TDatabase& on, const TWrittenRows&) {
        // On PostgreSQL the addressee rows read here stay locked until the transaction ends, so
        // nobody can change or delete them between this comparison and the removal. Other engines
        // get the plain select.
        const QString lock =
            on.Engine() == TEngine::PostgreSQL ? QStringLiteral(" for update") : QString();
        QList<double> now;
        TQuery q(&on);
        q.SetSql(QStringLiteral("select BDI_BAS_NO from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                "BDI_TAB_NO = :No") +
                 lock);
        q.SetParam(QStringLiteral("No"), key);
        for (q.Open(); !q.Eof(); q.Next())
            now << q.Fields(0).AsFloat();
        q.Close();
        // Both sides are sorted because the select promises no order and the account keeps the
        // order of its own reading. Repeated values count: 3, 3, 7 differs from 3, 7. The account
        // is copied first, since it is shared and must not be reordered here.
        QList<double> mine = addressees;
        std::sort(now.begin(), now.end());
        std::sort(mine.begin(), mine.end());
        TQuery contracts(&on);
        contracts.SetSql(QStringLiteral("select count(*) from LLICNT where LCN_LLI_NO = :No"));
        contracts.SetParam(QStringLiteral("No"), key);
        contracts.Open();
        // A text returned here is the reason for keeping the list; an empty string lets the
        // removal go on.
        if (now != mine || contracts.Fields(0).AsInteger() > 0)
            return QStringLiteral("после того как её части были сохранены, другой пользователь "
                                  "изменил её адресатов или договоры.");
        return QString();
    };
    record.PutBack = [no](TDatabase& on, const TWrittenRows&) {
        // BASDIS tells its owners apart by key name and number together. Without the test on
        // 'LLI_NO', the links of another kind of record that happens to have the same number would
        // be deleted too.
        ExecSqlTextOn(QStringLiteral("delete from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                     "BDI_TAB_NO = :No"),
                      &on, no);
    };
    // Check holds `addressees` by reference, so `record` must not be kept beyond this call.
    RemoveWrittenRecord(db, written, record);
}

} // namespace

// The two grids get queries of their own on the main database, while the entry fields work on the
// shared query. The widgets are created first, because the models, the binder and the connections
// further down all refer to them.
TLabListForm::TLabListForm(QWidget* parent)
    : TEditorForm(parent), FBdi(std::make_unique<TQuery>(MainDatabase())),
      FBas(std::make_unique<TQuery>(MainDatabase()))
{
    setObjectName(QStringLiteral("LabListForm"));
    setWindowTitle(LabsEditionCaptions(ProfileCode).ListDialog);
    TQuery& udi = Udi();

    NameL = Underlined(new QLabel(QStringLiteral("Наименование:")));
    NameE = Edit("NameE");
    OrgE = Edit("OrgE", true);
    OrgBtn = Button("OrgBtn", QStringLiteral("..."), QStringLiteral("Выбор организации"));
    DateSE = Edit("DateSE", false, 10);
    DateFE = Edit("DateFE", false, 10);
    DateSBtn = Button("DateSBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    DateFBtn = Button("DateFBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    NoE = Edit("NoE", true);
    CodeE = Edit("CodeE");

    auto* left = new QVBoxLayout;
    auto* form = new QGridLayout;
    // Three columns: caption, field and button. The name has no button, so its field spans the
    // last two.
    form->addWidget(NameL, 0, 0);
    form->addWidget(NameE, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Организация:")), 1, 0);
    form->addWidget(OrgE, 1, 1);
    form->addWidget(OrgBtn, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Дата начала:")), 2, 0);
    form->addWidget(DateSE, 2, 1);
    form->addWidget(DateSBtn, 2, 2);
    form->addWidget(new QLabel(QStringLiteral("Дата окончания:")), 3, 0);
    form->addWidget(DateFE, 3, 1);
    form->addWidget(DateFBtn, 3, 2);
    left->addLayout(form);
    left->addWidget(Bar(QStringLiteral("Шапка отчета")));
    HeaderEditor = new TRichEditor;
    HeaderEditor->setObjectName(QStringLiteral("HeaderEditor"));
    left->addWidget(HeaderEditor, 1);
    LoadHeaderBtn = Button("LoadHeaderBtn", QStringLiteral("..."),
                           QStringLiteral("Заполнить текст шапки из шаблонного файла"));
    LoadHeaderBtn->hide();
    left->addWidget(LoadHeaderBtn);

    auto* right = new QVBoxLayout;
    auto* ids = new QFormLayout;
    ids->addRow(QStringLiteral("ID:"), NoE);
    ids->addRow(QStringLiteral("Код:"), CodeE);
    right->addLayout(ids);
    right->addWidget(Bar(QStringLiteral("Адресаты")));
    right->addWidget(new QLabel(QStringLiteral("Назначенные")));
    AssignedG = BasesGrid("AssignedG", false);
    right->addWidget(AssignedG, 1);
    auto* moves = new QHBoxLayout;
    AddBtn = Button("AddBtn", QStringLiteral("▲ Назначить"),
                    QStringLiteral("Назначить выделенных адресатов"));
    RemoveBtn = Button("RemoveBtn", QStringLiteral("▼ Исключить"),
                       QStringLiteral("Исключить адресата из назначенных"));
    moves->addWidget(AddBtn);
    moves->addWidget(RemoveBtn);
    right->addLayout(moves);
    right->addWidget(new QLabel(QStringLiteral("Доступные")));
    AvailableG = BasesGrid("AvailableG", true);
    right->addWidget(AvailableG, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    CancelBtn->setText(QStringLiteral("О&тмена"));

    // The models are attached while both queries are still closed and without SQL; showEvent opens
    // FBas, and RefreshAddressees opens FBdi.
    FBdiModel = new TQueryModel(FBdi.get(), this);
    FBasModel = new TQueryModel(FBas.get(), this);
    TitleBases(FBdiModel);
    TitleBases(FBasModel);
    AssignedG->setModel(FBdiModel);
    AvailableG->setModel(FBasModel);
    FBdiModel->AttachView(AssignedG);
    FBasModel->AttachView(AvailableG);

    // What is typed reaches the query through Binder().Store(), so code that reads a bound field
    // has to call that first. OrgE is left out on purpose of its content: it shows a name looked
    // up from LLI_ORG_NO, and the button's handler writes that key itself.
    Binder()
        .Bind(NameE, &udi, QStringLiteral("LLI_NAME"))
        .Bind(CodeE, &udi, QStringLiteral("LLI_CODE"))
        .BindDate(DateSE, &udi, QStringLiteral("LLI_DATE_S"))
        .BindDate(DateFE, &udi, QStringLiteral("LLI_DATE_F"));
    HeaderEditor->Bind(Binder(), &udi, QStringLiteral("LLI_HEADER"));

    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    connect(OrgBtn, &QPushButton::clicked, this, [this] {
        TPickResult r;
        TPickRequest request;
        request.CurrentNo = Udi().FieldByName(QStringLiteral("LLI_ORG_NO")).AsFloat();
        const bool ok = RunPicker(TPickerKind::Org, request, r);
        // When the picker returns without a choice, the organisation is cleared: the key becomes
        // 0, which showEvent reads as none, and the name is emptied. Key and name are set together
        // so that they cannot disagree.
        Udi().FieldByName(QStringLiteral("LLI_ORG_NO")).SetValue(ok ? r.Key : 0.0);
        OrgE->setText(ok ? r.Name : QString());
        SetChanged(true);
    });
    // `edit = edit` makes a copy under the same name, because before C++20 a lambda could not
    // capture a structured binding directly. The form is marked as changed only when the calendar
    // reports a date taken.
    for (auto [button, edit] : {std::pair{DateSBtn, DateSE}, std::pair{DateFBtn, DateFE}})
        connect(button, &QPushButton::clicked, this, [this, edit = edit] {
            if (PickEditDate(edit))
                SetChanged(true);
        });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddAddressees(); });
    // A double click assigns the current base alone, while the button goes through the whole
    // selection. AddAddressee does not reload the upper grid, so the refresh follows here.
    connect(AvailableG, &QTableView::doubleClicked, this, [this] {
        AddAddressee();
        RefreshAddressees();
    });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveAddressee(); });
    connect(LoadHeaderBtn, &QPushButton::clicked, this, [this] {
        const QString file = Dialogs().OpenFileName(
            QStringLiteral("Открыть"), UserTemplatesDir,
            QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt);;Все файлы "
                           "(*)"));
        if (file.isEmpty())
            return;
        // The old header is cleared after a file has been chosen, so a cancelled dialog leaves it
        // in place.
        HeaderEditor->Editor()->clear();
        HeaderEditor->LoadRtfFile(file);
    });
    resize(808, 624);
    LocalizeForm(this);
}

// The hook captures this form, so it has to be gone before the form is; otherwise the next commit
// would call into a destroyed object. A zero FContinueHook means that none was set, as for a list
// that is not new.
TLabListForm::~TLabListForm()
{
    if (FContinueHook)
        if (TDatabase* db = MainDatabase())
            db->RemoveBeforeContinue(FContinueHook);
}

// Runs from the hook set in showEvent, and the state of the query decides what happens. In Insert
// without addressees nothing is done; in Insert with at least one, the row is completed, posted
// and reopened; in Edit the row is already posted and only the account is renewed.
void TLabListForm::StoreWithFirstAddressee()
{
    // A new list is stored with its first addressees: a program that ends before OK or Cancel
    // leaves a list a user can find and delete, never addressees of a list that does not exist.
    // Cancel removes it again.
    TQuery& udi = Udi();
    if (!udi.Active() || Tag != 1)
        return;
    const double key = ListNo();
    if (udi.State() != TQuery::TState::Insert) {
        // Stored already: what this commit stores of it is the window's own.
        if (udi.State() == TQuery::TState::Edit)
            NoteCommitted();
        return;
    }
    // Addressees are counted in the database, where they are written at once. With none there is
    // nothing that would need the list, and it stays unposted in Insert.
    if (SelectFloat(QStringLiteral("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                   "BDI_TAB_NO = :No"),
                    {{QStringLiteral("No"), key}}) == 0)
        return;
    // What the user has typed so far is taken first, so that the defaults below fill real gaps and
    // do not replace text still standing in the widgets.
    Binder().Store();
    // The stored row needs a name to be found by. A blank one becomes the prefix and the key, so
    // list 57 ends in "57"; a name of spaces counts as blank.
    if (udi.FieldByName(QStringLiteral("LLI_NAME")).AsString().trimmed().isEmpty())
        udi.FieldByName(QStringLiteral("LLI_NAME"))
            .SetValue(LabsEditionCaptions(ProfileCode).NamePrefix + QString::number(qint64(key)));
    // The server's date at midnight is used, so the dates depend neither on this workstation's
    // clock nor on the hour.
    const QDateTime today(ServerNow().date(), QTime(0, 0));
    for (const QString& field : {QStringLiteral("LLI_DATE_S"), QStringLiteral("LLI_DATE_F")})
        if (udi.FieldByName(field).IsNull())
            udi.FieldByName(field).SetValue(today);
    // Post ends the Insert state, and Edit reopens the row at once so that the user can go on
    // typing. From now on the test of the state above takes the branch for a stored list and does
    // not post again.
    udi.Post();
    udi.Edit();
    NoteCommitted();
}

// The addressees are read back from the table instead of being collected as they are assigned, so
// removals and refused assignments are reflected without extra work.
void TLabListForm::NoteCommitted()
{
    TQuery& udi = Udi();
    const double key = ListNo();
    NoteWrittenRow(udi.Database(), QStringLiteral("LABLISTS"), QStringLiteral("LLI_NO"), key);
    if (!FCommittedAddressees)
        return;
    // The list is emptied and refilled in place. The Cancel repair holds the same shared list, and
    // a newly made one would leave the repair comparing with old contents.
    FCommittedAddressees->clear();
    TQuery q(udi.Database());
    q.SetSql(QStringLiteral("select BDI_BAS_NO from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                            "BDI_TAB_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    for (q.Open(); !q.Eof(); q.Next())
        *FCommittedAddressees << q.Fields(0).AsFloat();
}

// The query is shared and the form does not open it. It must already stand on the record to edit
// when the form is shown, since showEvent reads the key straight away.
TQuery& TLabListForm::Udi()
{
    return UdiDM()->Query(QStringLiteral("UdiLliQuery"));
}

// A new list must have its number before it is stored, because the addressees are written under
// that number first.
double TLabListForm::ListNo()
{
    return Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
}

// The order matters: the account and the hook come first, then the defaults of a new list, then
// the base class, and the addressees last, when an assignment can already be accounted for.
void TLabListForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    const TLabsCaptions words = LabsEditionCaptions(ProfileCode);
    // Shown again after a refused OK: the list keeps what the user typed and the step keeps its
    // repair.
    const bool again = EditorShownAgain(this);
    if (Tag == 1) {
        // The addressees are written before the OK, and a new organisation confirmed in the
        // picker commits them with the list they belong to (stored with them): a cancelled new
        // list then loses the rows this window wrote, so that it leaves nothing.
        const double key = ListNo();
        // At the first showing the account starts empty. After a refused OK the living one is
        // taken up again, because the repair set earlier still points to it.
        FCommittedAddressees = CommittedAddresseesOf(key, !again);
        // The repair takes the key by value and a share of the account, so it depends on neither
        // the form nor the current row of the query when it runs.
        if (!again)
            SetCancelRepair(udi, TCancelRemoval([key, addressees = FCommittedAddressees](
                                                    TDatabase& db, const TWrittenRows& written) {
                                RemoveCancelledList(db, key, *addressees, written);
                            }));
        // The test of FContinueHook keeps a second showing from adding a second hook; the
        // destructor removes just the one remembered here.
        if (TDatabase* db = udi.Database(); db && !FContinueHook)
            FContinueHook = db->AddBeforeContinue([this] { StoreWithFirstAddressee(); });
    }
    // The defaults are written once. At a later showing they would replace the dates and the name
    // that the user has already entered.
    if (Tag == 1 && !again) {
        const QDateTime today(ServerNow().date(), QTime(0, 0));
        udi.FieldByName(QStringLiteral("LLI_DATE_S")).SetValue(today);
        udi.FieldByName(QStringLiteral("LLI_DATE_F")).SetValue(today);
        udi.FieldByName(QStringLiteral("LLI_NAME"))
            .SetValue(words.NamePrefix + QString::number(qint64(ListNo())));
    }
    TEditorForm::showEvent(event);
    NoE->setText(QString::number(qint64(ListNo())));
    // A key of 0 stands for no organisation, the same value the picker's handler writes, and saves
    // the lookup.
    const double orgNo = udi.FieldByName(QStringLiteral("LLI_ORG_NO")).AsFloat();
    OrgE->setText(orgNo == 0 ? QString()
                             : SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS "
                                                        "where ORG_NO = :No"),
                                         {{QStringLiteral("No"), orgNo}}));
    // OK always stores and Cancel always asks.
    SetChanged(true);
    // The available bases are read anew at each showing. BAS_NO as the second sort key keeps the
    // order steady where two bases share a code.
    FBas->Close();
    FBas->SetSql(QStringLiteral("select BAS_CODE, BAS_NAME, BAS_NO from BASES order by BAS_CODE, "
                                "BAS_NO"));
    FBas->Open();
    RefreshAddressees();
    // Without any base there is nobody to address: a new list opens without a word about it.
    if (Tag == 1 && !again && HasUserFunction(RightDefaultAddressee) && !FBas->IsEmpty())
        AddAddressees();
    NameE->setFocus();
}

// FBdi keeps the rows read when it was opened, so each change of the addressees has to be followed
// by this call. Validate also relies on it: it looks at FBdi, not at the table, to see whether
// anybody is assigned.
void TLabListForm::RefreshAddressees()
{
    FBdi->Close();
    FBdi->SetSql(QStringLiteral("select BAS_CODE, BAS_NAME, BAS_NO\nfrom BASES\njoin BASDIS on "
                                "(BDI_BAS_NO = BAS_NO)\nwhere (BDI_TAB_KEY = 'LLI_NO')\n  and "
                                "(BDI_TAB_NO = :No)\norder by BAS_CODE, BAS_NO"));
    FBdi->SetParam(QStringLiteral("No"), ListNo());
    FBdi->Open();
}

// Assigns the base on the current row of FBas and does nothing when there is none. A refusal comes
// back as false with a message for the user; an exception is left to the caller. The caller also
// reloads the grid, so that several assignments need one reload.
void TLabListForm::AddAddressee()
{
    if (!FBas->Active() || FBas->IsEmpty())
        return;
    QString message;
    TLabsDM dm(&RequireMainDatabase());
    if (!dm.AddAddressee(ListNo(), FBas->FieldByName(QStringLiteral("BAS_NO")).AsFloat(),
                         FBas->FieldByName(QStringLiteral("BAS_NAME")).AsString(), &message))
        ShowMessage(message);
}

void TLabListForm::AddAddressees()
{
    try {
        // The callback ignores its field because AddAddressee reads the current row of FBas, and
        // so it depends on each selected row being made current in turn.
        ForEachSelectedRow(*FBas, AvailableG, QStringLiteral("BAS_NO"), QString(),
                           [this](const TField&) { AddAddressee(); });
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Reloaded after an error as well: if a later row failed, the grid still has to show what the
    // table holds now.
    RefreshAddressees();
}

// Takes the current row of the upper grid and deletes its link at once, without waiting for OK. As
// with assigning, the grid is reloaded even after an error.
void TLabListForm::RemoveAddressee()
{
    if (!FBdi->Active() || FBdi->IsEmpty())
        return;
    try {
        TLabsDM(&RequireMainDatabase())
            .RemoveAddressee(ListNo(), FBdi->FieldByName(QStringLiteral("BAS_NO")).AsFloat());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    RefreshAddressees();
}

bool TLabListForm::Validate()
{
    // Moves the typed values into the query first; otherwise the test below would see the name as
    // it was before the last typing.
    Binder().Store();
    if (Udi().FieldByName(QStringLiteral("LLI_NAME")).AsString().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("Заполните подчеркнутые поля или нажмите кнопку <Отмена>"));
        NameE->setFocus();
        return false;
    }
    // Asked for new lists alone; an existing one can be stored without addressees and without a
    // question. Answering No returns false, so that the user can go back and assign somebody.
    if (Tag == 1 && (!FBdi->Active() || FBdi->IsEmpty()) &&
        !AskYesNo(QStringLiteral(
            "У новой записи не назначены адресаты. Сохранить новую запись БЕЗ АДРЕСАТОВ? (ДА - "
            "сохранить запись без адресатов, НЕТ - вернуться в форму для указания адресатов.)")))
        return false;
    return true;
}
