#include "core/shell/Locs.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The windows built in code outside the forms registry.
const char* const DialogForms[] = {"LoginForm",      "NewBaseForm",  "PickDateForm",
                                   "PmtSelForm",     "EnterStrForm", "ProcessForm",
                                   "ArmSelForUForm", "frmPreview",   "MesForm"};

const char* const MesColumns[] = {"MES_NO", "MES_RUS", "MES_ESP", "MES_ENG", "MES_GER"};

QString LangColumn(const QString& mode)
{
    if (mode == QLatin1String("Rus"))
        return QStringLiteral("MES_RUS");
    if (mode == QLatin1String("Esp"))
        return QStringLiteral("MES_ESP");
    if (mode == QLatin1String("Eng"))
        return QStringLiteral("MES_ENG");
    if (mode == QLatin1String("Ger"))
        return QStringLiteral("MES_GER");
    return {};
}

bool StoreMessage(TMesForm& form, double key, bool insert)
{
    TDatabase& db = RequireMainDatabase();
    try {
        TTransactionScope scope(&db);
        if (insert)
            key = double(db.NextSequenceValue(QStringLiteral("MES_NO_SEQ")));
        ExecSqlText(insert
                        ? QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ESP, MES_ENG, "
                                         "MES_GER) values (:No, :Rus, :Esp, :Eng, :Ger)")
                        : QStringLiteral("update MESSAGES set MES_RUS = :Rus, MES_ESP = :Esp, "
                                         "MES_ENG = :Eng, MES_GER = :Ger where MES_NO = :No"),
                    {{QStringLiteral("No"), key},
                     {QStringLiteral("Rus"), form.RusM->toPlainText().left(255)},
                     {QStringLiteral("Esp"), form.EspM->toPlainText().left(255)},
                     {QStringLiteral("Eng"), form.EngM->toPlainText().left(255)},
                     {QStringLiteral("Ger"), form.GerM->toPlainText().left(255)}});
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    form.MesNoE->setText(QString::number(qint64(key)));
    return true;
}

} // namespace

TMesStatement BuildMesQuery(const QString& mode, const QString& searchText,
                            const QString& sortColumn)
{
    TMesStatement s;
    s.Sql = QStringLiteral("select * from MESSAGES");
    const QString text = searchText.trimmed();
    if (mode == QLatin1String("ID")) {
        bool ok = false;
        const qint64 no = text.toLongLong(&ok);
        if (ok) {
            s.Sql += QStringLiteral(" where (MES_NO = :MesNo)");
            s.Params.insert(QStringLiteral("MesNo"), no);
        }
    } else if (const QString column = LangColumn(mode); !column.isEmpty()) {
        // A plain search for the text inside the column: nothing in it is a wildcard.
        const TDatabase* db = MainDatabase();
        const bool pg = db && db->Engine() == TEngine::PostgreSQL;
        s.Sql += QStringLiteral(" where (%1(UPPER(%2), :Text) > 0)")
                     .arg(pg ? QStringLiteral("strpos") : QStringLiteral("instr"), column);
        s.Params.insert(QStringLiteral("Text"), text.toUpper());
        if (text.isEmpty())
            s.Sql = QStringLiteral("select * from MESSAGES where (%1 is not null)").arg(column);
    }
    QString sort = QStringLiteral("MES_NO");
    for (const char* c : MesColumns)
        if (sortColumn.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            sort = QLatin1String(c);
    if (text.isEmpty())
        s.Params.remove(QStringLiteral("Text"));
    s.Sql += QStringLiteral(" order by ") + sort;
    return s;
}

// --- message editor ---------------------------------------------------------------------------

TMesForm::TMesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MesForm"));
    setWindowTitle(QStringLiteral("Локализация сообщения"));
    auto* layout = new QFormLayout(this);
    MesNoE = new QLineEdit(this);
    MesNoE->setObjectName(QStringLiteral("MesNoE"));
    MesNoE->setReadOnly(true);
    layout->addRow(QStringLiteral("ID:"), MesNoE);
    const auto memo = [&](const char* name, const QString& label) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        m->setMaximumHeight(60);
        layout->addRow(label, m);
        return m;
    };
    RusM = memo("RusM", QStringLiteral("RUS"));
    EspM = memo("EspM", QStringLiteral("ESP"));
    EngM = memo("EngM", QStringLiteral("ENG"));
    GerM = memo("GerM", QStringLiteral("GER"));
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    row->addStretch();
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    layout->addRow(row);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 360);
}

void TMesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LocalizeForm(this); // this dialog localises itself when shown
}

bool InsertMessage(QWidget* parent, double* newKey)
{
    TMesForm form(parent);
    if (ShowModal(&form) != 1)
        return false;
    if (!StoreMessage(form, 0, true))
        return false;
    if (newKey)
        *newKey = form.MesNoE->text().toDouble();
    return true;
}

bool UpdateMessage(QWidget* parent, double key)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select * from MESSAGES where MES_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), key);
    q.Open();
    if (q.Eof())
        return false;
    TMesForm form(parent);
    form.MesNoE->setText(QString::number(qint64(key)));
    form.RusM->setPlainText(q.FieldByName(QStringLiteral("MES_RUS")).AsString());
    form.EspM->setPlainText(q.FieldByName(QStringLiteral("MES_ESP")).AsString());
    form.EngM->setPlainText(q.FieldByName(QStringLiteral("MES_ENG")).AsString());
    form.GerM->setPlainText(q.FieldByName(QStringLiteral("MES_GER")).AsString());
    q.Close();
    if (ShowModal(&form) != 1)
        return false;
    return StoreMessage(form, key, false);
}

bool DeleteMessage(double key)
{
    if (key == 0 || !AskYesNo(QStringLiteral("Delete message?")))
        return false;
    try {
        ExecSqlText(QStringLiteral("delete from MESSAGES where MES_NO = :No"),
                    {{QStringLiteral("No"), key}});
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

// --- the window ---------------------------------------------------------------------------------

TLocsForm::TLocsForm(QWidget* parent)
    : QWidget(parent), FLocQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FTabMesQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("LocsForm"));
    setWindowTitle(QStringLiteral("Многоязычная поддержка"));

    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* views = new QHBoxLayout;
    Tree1Btn = new QRadioButton(QStringLiteral("1"), left);
    Tree1Btn->setObjectName(QStringLiteral("Tree1Btn"));
    Tree2Btn = new QRadioButton(QStringLiteral("2"), left);
    Tree2Btn->setObjectName(QStringLiteral("Tree2Btn"));
    Tree2Btn->setChecked(true);
    views->addWidget(Tree1Btn);
    views->addWidget(Tree2Btn);
    views->addStretch();
    FormsTV = new QTreeWidget(left);
    FormsTV->setObjectName(QStringLiteral("FormsTV"));
    FormsTV->setHeaderHidden(true);
    leftLayout->addLayout(views);
    leftLayout->addWidget(FormsTV);

    auto* pages = new QTabWidget(splitter);
    pages->setObjectName(QStringLiteral("PageControl1"));
    auto* comp = new QWidget;
    comp->setObjectName(QStringLiteral("CompTS"));
    auto* compLayout = new QVBoxLayout(comp);
    LocG = new QTableView(comp);
    LocG->setObjectName(QStringLiteral("LocG"));
    LocG->setSelectionBehavior(QAbstractItemView::SelectRows);
    LocG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LocG->verticalHeader()->setDefaultSectionSize(20);
    compLayout->addWidget(LocG, 1);
    auto* texts = new QGridLayout;
    const auto edit = [&](const char* name, int r, int c, const QString& label) {
        auto* e = new QLineEdit(comp);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(LocTextLength);
        texts->addWidget(new QLabel(label, comp), r, c * 2);
        texts->addWidget(e, r, c * 2 + 1);
        return e;
    };
    CaptRusE = edit("CaptRusE", 0, 0, QStringLiteral("RUS Caption"));
    HintRusE = edit("HintRusE", 0, 1, QStringLiteral("RUS Hint"));
    CaptEspE = edit("CaptEspE", 1, 0, QStringLiteral("ESP Caption"));
    HintEspE = edit("HintEspE", 1, 1, QStringLiteral("ESP Hint"));
    CaptEngE = edit("CaptEngE", 2, 0, QStringLiteral("ENG Caption"));
    HintEngE = edit("HintEngE", 2, 1, QStringLiteral("ENG Hint"));
    CaptGerE = edit("CaptGerE", 3, 0, QStringLiteral("GER Caption"));
    HintGerE = edit("HintGerE", 3, 1, QStringLiteral("GER Hint"));
    PostBtn = new QPushButton(QStringLiteral("Сохранить"), comp);
    PostBtn->setObjectName(QStringLiteral("PostBtn"));
    texts->addWidget(PostBtn, 4, 3);
    compLayout->addLayout(texts);
    pages->addTab(comp, QStringLiteral("Компоненты"));

    auto* mes = new QWidget;
    mes->setObjectName(QStringLiteral("MesTS"));
    auto* mesLayout = new QVBoxLayout(mes);
    auto* search = new QHBoxLayout;
    SchMesE = new QLineEdit(mes);
    SchMesE->setObjectName(QStringLiteral("SchMesE"));
    search->addWidget(SchMesE, 1);
    const auto radio = [&](const char* name, const QString& text) {
        auto* r = new QRadioButton(text, mes);
        r->setObjectName(QLatin1String(name));
        search->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TLocsForm::RefreshMessages);
        return r;
    };
    IdRB = radio("IdRB", QStringLiteral("ID"));
    IdRB->setChecked(true);
    RusRB = radio("RusRB", QStringLiteral("Rus"));
    EspRB = radio("EspRB", QStringLiteral("Esp"));
    EngRB = radio("EngRB", QStringLiteral("Eng"));
    GerRB = radio("GerRB", QStringLiteral("Ger"));
    const auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, mes);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        search->addWidget(b);
        return b;
    };
    RefreshBtn =
        button("RefreshBtn", QStringLiteral("Обновить"), QStringLiteral("Обновить список   F10"));
    RefreshBtn->setShortcut(Qt::Key_F10);
    InsBtn = button("InsBtn", QStringLiteral("Добавить"), QStringLiteral("Ins"));
    EdtBtn = button("EdtBtn", QStringLiteral("Изменить"), QStringLiteral("Enter"));
    DelBtn = button("DelBtn", QStringLiteral("Удалить"), QStringLiteral("Del"));
    MesG = new QTableView(mes);
    MesG->setObjectName(QStringLiteral("MesG"));
    MesG->setSelectionBehavior(QAbstractItemView::SelectRows);
    MesG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MesG->verticalHeader()->setDefaultSectionSize(20);
    mesLayout->addLayout(search);
    mesLayout->addWidget(MesG);
    pages->addTab(mes, QStringLiteral("Сообщения"));
    splitter->setStretchFactor(1, 3);
    (new QVBoxLayout(this))->addWidget(splitter);

    FLocModel = new TQueryModel(FLocQuery.get(), this);
    FLocModel->AttachView(LocG);
    FMesModel = new TQueryModel(FTabMesQuery.get(), this);
    FMesModel->AttachView(MesG);

    connect(Tree1Btn, &QRadioButton::clicked, this, [this] { FillTree(1); });
    connect(Tree2Btn, &QRadioButton::clicked, this, [this] { FillTree(2); });
    connect(FormsTV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->childCount() == 0)
            OpenForm(item->text(0));
    });
    connect(FLocQuery.get(), &TQuery::CurrentChanged, this, [this] { ShowTexts(); });
    connect(PostBtn, &QPushButton::clicked, this, &TLocsForm::PostTexts);
    connect(RefreshBtn, &QPushButton::clicked, this, &TLocsForm::RefreshMessages);
    connect(SchMesE, &QLineEdit::returnPressed, this, &TLocsForm::RefreshMessages);
    connect(MesG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        FMesSort = FTabMesQuery->FieldName(column);
        RefreshMessages();
    });
    connect(InsBtn, &QPushButton::clicked, this, [this] {
        if (InsertMessage(this))
            RefreshMessages();
    });
    const auto change = [this] {
        const bool stored =
            CurrentMesNo() == 0 ? InsertMessage(this) : UpdateMessage(this, CurrentMesNo());
        if (stored)
            RefreshMessages();
    };
    connect(EdtBtn, &QPushButton::clicked, this, change);
    connect(MesG, &QTableView::doubleClicked, this, change);
    connect(DelBtn, &QPushButton::clicked, this, [this] {
        if (DeleteMessage(CurrentMesNo()))
            RefreshMessages();
    });

    FillTree(2);
    LocalizeForm(this);
    RefreshMessages();
}

TLocsForm::~TLocsForm() = default;

void TLocsForm::FillTree(int view)
{
    QStringList lists;
    for (const TRegistrySlotDef& d : RegistrySlotDefs())
        if (QString(QLatin1String(d.FormName)).endsWith(QLatin1String("Form")))
            lists << QLatin1String(d.FormName);
    QStringList dialogs;
    for (const char* n : DialogForms)
        dialogs << QLatin1String(n);
    // Windows of later parts whose texts were registered already.
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select distinct LOC_FORM from LOC where LOC_FORM is not null"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString n = q.Fields(0).AsString();
        if (!lists.contains(n) && !dialogs.contains(n))
            dialogs << n;
    }
    lists.sort();
    dialogs.sort();
    FormsTV->clear();
    if (view == 1) {
        QStringList all = lists + dialogs;
        all.sort(Qt::CaseInsensitive);
        for (const QString& n : all)
            new QTreeWidgetItem(FormsTV, {n});
        return;
    }
    auto* listsNode = new QTreeWidgetItem(FormsTV, {QStringLiteral("Списки")});
    for (const QString& n : lists)
        new QTreeWidgetItem(listsNode, {n});
    auto* dialogsNode = new QTreeWidgetItem(FormsTV, {QStringLiteral("Окна и диалоги")});
    for (const QString& n : dialogs)
        new QTreeWidgetItem(dialogsNode, {n});
    FormsTV->expandAll();
}

void TLocsForm::OpenForm(const QString& formName)
{
    FLocQuery->Close();
    FLocQuery->SetSql(
        QStringLiteral("select * from LOC where (LOC_FORM = :FormName) order by LOC_TYPE"));
    FLocQuery->SetParam(QStringLiteral("FormName"), formName);
    FLocQuery->SetUpdateTable(QStringLiteral("LOC"), QStringLiteral("LOC_NO"));
    FLocQuery->Open();
    ShowTexts();
}

void TLocsForm::ShowTexts()
{
    const bool has = FLocQuery->Active() && !FLocQuery->IsEmpty();
    const std::pair<QLineEdit*, const char*> edits[] = {
        {CaptRusE, "LOC_CAPT_RUS"}, {HintRusE, "LOC_HINT_RUS"}, {CaptEspE, "LOC_CAPT_ESP"},
        {HintEspE, "LOC_HINT_ESP"}, {CaptEngE, "LOC_CAPT_ENG"}, {HintEngE, "LOC_HINT_ENG"},
        {CaptGerE, "LOC_CAPT_GER"}, {HintGerE, "LOC_HINT_GER"}};
    for (const auto& [e, field] : edits)
        e->setText(has ? FLocQuery->FieldByName(QLatin1String(field)).AsString() : QString());
    PostBtn->setEnabled(has);
}

void TLocsForm::PostTexts()
{
    if (!FLocQuery->Active() || FLocQuery->IsEmpty())
        return;
    const std::pair<QLineEdit*, const char*> edits[] = {
        {CaptRusE, "LOC_CAPT_RUS"}, {HintRusE, "LOC_HINT_RUS"}, {CaptEspE, "LOC_CAPT_ESP"},
        {HintEspE, "LOC_HINT_ESP"}, {CaptEngE, "LOC_CAPT_ENG"}, {HintEngE, "LOC_HINT_ENG"},
        {CaptGerE, "LOC_CAPT_GER"}, {HintGerE, "LOC_HINT_GER"}};
    try {
        FLocQuery->Edit();
        for (const auto& [e, field] : edits)
            FLocQuery->FieldByName(QLatin1String(field)).SetValue(e->text());
        FLocQuery->Post();
    } catch (const EDatabaseError& e) {
        FLocQuery->Cancel();
        ShowError(e.Message);
    }
}

QString TLocsForm::SearchMode() const
{
    if (RusRB->isChecked())
        return QStringLiteral("Rus");
    if (EspRB->isChecked())
        return QStringLiteral("Esp");
    if (EngRB->isChecked())
        return QStringLiteral("Eng");
    if (GerRB->isChecked())
        return QStringLiteral("Ger");
    return QStringLiteral("ID");
}

double TLocsForm::CurrentMesNo()
{
    if (!FTabMesQuery->Active() || FTabMesQuery->IsEmpty())
        return 0;
    return FTabMesQuery->FieldByName(QStringLiteral("MES_NO")).AsFloat();
}

void TLocsForm::RefreshMessages()
{
    const double keep = CurrentMesNo();
    const TMesStatement s = BuildMesQuery(SearchMode(), SchMesE->text(), FMesSort);
    FTabMesQuery->Close();
    FTabMesQuery->ClearParams();
    FTabMesQuery->SetSql(s.Sql);
    for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
        FTabMesQuery->SetParam(it.key(), it.value());
    FTabMesQuery->Open();
    if (keep != 0)
        FTabMesQuery->Locate(QStringLiteral("MES_NO"), keep);
}
