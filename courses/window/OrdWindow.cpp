#include "courses/window/OrdWindow.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/shell/ModuleNames.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QString OrdNoF = QStringLiteral("ORD_NO");

TProgrammeServicesPicker& ProgrammePicker()
{
    static TProgrammeServicesPicker picker;
    return picker;
}
TDiagnosisListPrint& DiaListPrint()
{
    static TDiagnosisListPrint print;
    return print;
}

QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

QVariant Key(double k)
{
    return k != 0 ? QVariant(k) : QVariant();
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

QTableView* Grid(QWidget* parent, const char* name, bool multi)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    return g;
}

// A grid over one of the course lists: the named fields under their titles, in this order.
TQueryModel* Attach(QTableView* view, TQuery& query,
                    const QList<QPair<const char*, const char*>>& columns)
{
    auto* model = new TQueryModel(&query, view);
    QStringList shown;
    for (const auto& [field, title] : columns) {
        model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
        shown << QLatin1String(field);
    }
    model->AttachView(view);
    auto arrange = [view, &query, shown] {
        if (query.Active())
            ArrangeGridColumns(view, query, shown, 200);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, arrange);
    arrange();
    return model;
}

QString Name(const char* sql, double key)
{
    if (key == 0)
        return {};
    return SelectStr(QLatin1String(sql), {{QStringLiteral("No"), key}});
}

// A private setting of the logged-in user, empty when there is none.
QString OptionText(const char* field)
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabOptQuery().Active() || !pre->TabOptQuery().HasField(QLatin1String(field)))
        return {};
    return pre->TabOptQuery().FieldByName(QLatin1String(field)).AsString().trimmed();
}

QString PersonName(double perNo)
{
    return Name("select PER_FULL_NAME from PERSONS where PER_NO = :No", perNo);
}

// The course columns of the four specialists in the order of the head's fields.
const char* const DocField[4] = {"ORD_DOC1_NO", "ORD_DOC3_NO", "ORD_DOC2_NO", "ORD_DOC4_NO"};

} // namespace

TOrdOpenContext& CourseOpenContext()
{
    static TOrdOpenContext context;
    return context;
}

void RegisterProgrammeServicesPicker(TProgrammeServicesPicker picker)
{
    ProgrammePicker() = std::move(picker);
}

bool HasProgrammeServicesPicker()
{
    return bool(ProgrammePicker());
}

bool HasDiagnosisListPrint()
{
    return bool(DiaListPrint());
}

void RegisterDiagnosisListPrint(TDiagnosisListPrint print)
{
    DiaListPrint() = std::move(print);
}

TNewCourseDocs NewCourseDocs(const QString& option, double proposed, double userPerNo,
                             double clientLead)
{
    TNewCourseDocs d;
    const QString o = option.trimmed();
    if (o == u"0")
        d = {true, proposed, 0, false};
    else if (o == u"1")
        d = {true, userPerNo, 0, false};
    else if (o == u"2")
        d = {true, clientLead, 0, false};
    else if (o == u"3")
        d = {true, proposed, clientLead, true};
    return d;
}

TOrdGuards OrdEditGuards(bool newCourse, const QDateTime& start, bool paid,
                         const QDate& serverToday, const std::function<bool(int)>& hasRight)
{
    TOrdGuards g;
    const bool backdated = start.isValid() && start.date() < serverToday;
    if (newCourse && hasRight(CourseWindowRight::NoBackdatedNew)) {
        g.StartToNow = backdated;
        g.DatesDisabled = true;
    }
    if (!newCourse && hasRight(CourseWindowRight::NoBackdatedEdit) && backdated) {
        g.DatesDisabled = true;
        g.Restriction = L("/#100066 Запрет исправлять счета задним числом/");
        g.Locked = true;
    }
    if (paid) {
        g.PaidOnly = !g.Locked;
        g.Locked = true;
    }
    if (hasRight(CourseWindowRight::ReadOnly)) {
        g.Locked = true;
        g.PaidOnly = false;
        g.OkDisabled = true;
    }
    return g;
}

// --- construction
// ---------------------------------------------------------------------------------

TOrdWindowForm::TOrdWindowForm(const TOrdWindowParams& params, QWidget* parent)
    : TEditorForm(parent), FParams(params), FOpen(CourseOpenContext())
{
    CourseOpenContext() = TOrdOpenContext();
    AddBuiltInMessages({
        {645, "Код"},
        {646, "Кол-во"},
        {654, "Диагнозы для удаления не выделены."},
        {655, "Удалить выделенные диагнозы?"},
        {658, "Удалить выделенные материалы?"},
        {659, "По диагнозу / стандарту:"},
        {660, "По диагнозу / стандарту: "},
        {661, "По номенклатуре:"},
        {662, "По номенклатуре: "},
        {663, "Сначала укажите тариф оплаты."},
    });
    setObjectName(QStringLiteral("OrdWindowForm"));
    setWindowTitle(params.Caption);
    TOrdsDM& dm = Dm();
    FNotes = std::make_unique<TQuery>(dm.Database());

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("HeadP"));
    BuildHead(head);

    LeftPC = new QTabWidget(this);
    LeftPC->setObjectName(QStringLiteral("LeftPC"));
    DiaJobTS = BuildDiaJobTab();
    StfTS = BuildStfTab();
    NoteTS = BuildNoteTab();
    TextTS = BuildTextTab();
    LeftPC->addTab(DiaJobTS, FParams.JobsTabCaption.isEmpty() ? L("Диагнозы и услуги")
                                                              : FParams.JobsTabCaption);
    LeftPC->addTab(StfTS,
                   FParams.StfsTabCaption.isEmpty() ? L(" Материалы ") : FParams.StfsTabCaption);
    LeftPC->addTab(NoteTS, L(" Записи в карте "));
    LeftPC->addTab(TextTS, L("Текст"));

    RightPC = new QStackedWidget(this);
    RightPC->setObjectName(QStringLiteral("RightPC"));
    JobsPage = BuildJobsPage();
    StfsPage = BuildStfsPage();
    TextPage = BuildTextPage();
    RightPC->addWidget(JobsPage);
    RightPC->addWidget(StfsPage);
    RightPC->addWidget(TextPage);
    RightPC->setMaximumWidth(300);

    auto* central = new QSplitter(this);
    central->setObjectName(QStringLiteral("CentralSplitter"));
    central->addWidget(LeftPC);
    central->addWidget(RightPC);
    central->setStretchFactor(0, 1);

    // Totals row.
    auto* totals = new QGridLayout;
    auto label = [this](QLabel*& l, const char* name) {
        l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(80);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(TotalPrcAllL, "TotalPrcAllL");
    label(TotalPayAllL, "TotalPayAllL");
    label(TotalPriceL, "TotalPriceL");
    label(TotalPayL, "TotalPayL");
    CurCB = new QComboBox(this);
    CurCB->setObjectName(QStringLiteral("CurCB"));
    WarrantyCB = new QComboBox(this);
    WarrantyCB->setObjectName(QStringLiteral("WarrantyCB"));
    WarrantyCB->setEditable(false);
    WarrantyCB->addItem(QString(), QVariant());
    for (int m : {1, 3, 6, 12, 24, 36})
        WarrantyCB->addItem(QString::number(m), m);
    CheckBtn =
        Button(this, "CheckBtn", L("&Печать чека"), L("Печать чека на фискальном регистраторе"));
    CheckBtn->setEnabled(false);
    auto caption = [this](const char* name, const char* text) {
        auto* l = new QLabel(L(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    totals->addWidget(caption("TotalPrcAllCapL", "Сумма всего:"), 0, 0);
    totals->addWidget(TotalPrcAllL, 0, 1);
    totals->addWidget(caption("TotalPayAllCapL", "Сумма всего с КО:"), 0, 2);
    totals->addWidget(TotalPayAllL, 0, 3);
    totals->addWidget(caption("CurCapL", "Валюта:"), 0, 4);
    totals->addWidget(CurCB, 0, 5);
    totals->addWidget(caption("TotalPriceCapL", "Итого выполненные:"), 1, 0);
    totals->addWidget(TotalPriceL, 1, 1);
    totals->addWidget(caption("TotalPayCapL", "Итого выполненные с КО  -> к оплате:"), 1, 2);
    totals->addWidget(TotalPayL, 1, 3);
    totals->addWidget(new QLabel(L("Гарантия:"), this), 1, 4);
    auto* war = new QHBoxLayout;
    war->addWidget(WarrantyCB);
    war->addWidget(new QLabel(L("мес."), this));
    totals->addLayout(war, 1, 5);
    totals->addWidget(CheckBtn, 0, 6, 2, 1);

    // Bottom row.
    ProfileP = new QWidget(this);
    ProfileP->setObjectName(QStringLiteral("ProfileP"));
    auto* prof = new QHBoxLayout(ProfileP);
    prof->setContentsMargins(0, 0, 0, 0);
    ProfileCB = new QComboBox(ProfileP);
    ProfileCB->setObjectName(QStringLiteral("ProfileCB"));
    // "Mед" begins with the Latin M, as the stored choice always has.
    ProfileCB->addItem(QStringLiteral("M") + L("ед"), 101);
    ProfileCB->addItem(L("Стом"), 102);
    ProfileCB->addItem(L("Счет"), 103);
    ProfileCB->addItem(L("Наряд"), 104);
    prof->addWidget(new QLabel(L("Профиль:"), ProfileP));
    prof->addWidget(ProfileCB);
    ProfileP->setVisible(params.ShowProfile);
    OKBtn = Button(this, "OKBtn", L("&OK"));
    CancelBtn = Button(this, "CancelBtn", L("О&тмена"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProfileP);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(TitleE, 1);
    titleRow->addWidget(new QLabel(L("Номер:"), this));
    titleRow->addWidget(NumberE);
    layout->addLayout(titleRow);
    layout->addWidget(head);
    layout->addWidget(central, 1);
    layout->addLayout(totals);
    layout->addLayout(bottom);

    // Lists.
    FDiaModel = Attach(DiaG, dm.TabDiaQuery(),
                       {{"ODI_DATE", "Дата"},
                        {"DIA_CODE", "Код Д"},
                        {"DIA_TEXT", "Диагноз"},
                        {"ODI_DIA_OD", "1"},
                        {"ODI_DIA_OS", "2"},
                        {"OBJ_CODE", "Объект"},
                        {"PER_FULL_NAME", "Врач"}});
    FJobModel = Attach(JobG, dm.TabJobQuery(),
                       {{"OJB_DATE", "Дата"},
                        {"DIA_CODE", "Код Д"},
                        {"JOB_DENOTE", "Код У"},
                        {"JOB_NAME", "Услуга"},
                        {"OJB_JOB_PRC", "Цена"},
                        {"OJB_JOB_QNT", "К-во"},
                        {"CALC_TOT_PRC", "Всего"},
                        {"OJB_JOB_KO", "КО"},
                        {"CALC_TOT_PRK", "Всего КО"},
                        {"CUR_DENOTE", ""},
                        {"PER_FULL_NAME", "Спец 1"},
                        {"PER_FULL_NAME_1", "Спец 2"},
                        {"PER_FULL_NAME_2", "Спец 3"},
                        {"PER_FULL_NAME_3", "Спец 4"},
                        {"CALC_CHECK", "#"},
                        {"OBJ_CODE", "Об"}});
    FStfModel = Attach(StfG, dm.TabStfQuery(),
                       {{"OSF_DATE", "Дата"},
                        {"STUFF_NAME", "Материал"},
                        {"OSF_STF_GIV", "Выд"},
                        {"OSF_STF_KRE", "Расх"},
                        {"UNIT_DENOTE", "ед."},
                        {"PER_FULL_NAME", "Спец"},
                        {"CAB_CODE", "Каб"},
                        {"OSF_PLA_NUM", "РМ"},
                        {"OSF_STF_PRC", "Цена ед."},
                        {"CALC_TOT_PRC", "Всего"},
                        {"CUR_DENOTE", ""},
                        {"OSF_WAR_NO", "Скл"}});
    FNoteModel = Attach(NoteG, *FNotes,
                        {{"NOTE_DATE", "Дата"},
                         {"PER_FULL_NAME", "Специалист"},
                         {"NOTE_TITLE", "Титул"},
                         {"NOTE_NOTE", "Комментарий"}});

    // Sorting by a column title; the date column gives the designed order.
    auto sorter = [this](QTableView* grid, QString TOrdsDM::*order, std::function<void()> refresh) {
        grid->horizontalHeader()->setSectionsClickable(true);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, grid, order, refresh](int section) {
                    auto* model = qobject_cast<TQueryModel*>(grid->model());
                    if (!model || !model->Query())
                        return;
                    const QString field = model->Query()->FieldName(section).toUpper();
                    Dm().*order = field.endsWith(QLatin1String("_DATE")) ? QString() : field;
                    refresh();
                });
    };
    sorter(DiaG, &TOrdsDM::DiaOrder, [this] { RefreshDias(); });
    sorter(JobG, &TOrdsDM::JobOrder, [this] { RefreshJobs(); });
    sorter(StfG, &TOrdsDM::StfOrder, [this] { RefreshStfs(); });

    // Following.
    connect(DiaG, &QTableView::clicked, this, [this] {
        if (Dm().JobsByDiaMode)
            RefreshJobs();
    });
    connect(JobG, &QTableView::clicked, this, [this] {
        if (Dm().StfsByJobMode)
            RefreshStfs();
    });
    connect(NoteG, &QTableView::clicked, this, [this] {
        NoteTextM->clear();
        if (FNotes->Active() && !FNotes->IsEmpty() && FNotes->HasField(QStringLiteral("NOTE_TEXT")))
            BlobToRichText(FNotes->FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes(),
                           NoteTextM->document());
    });
    connect(LeftPC, &QTabWidget::currentChanged, this, [this](int i) { LeftTabChanged(i); });
    for (QTableView* grid : {DiaG, JobG, StfG, NoteG})
        grid->installEventFilter(this);

    BuildMenus();

    connect(OKBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        CancelBtnClick();
    });
    connect(CheckBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        OKBtnClick();
        if (result() == 1)
            Dm().PrintOrdCheck();
    });
    connect(TrfCB, &QComboBox::activated, this,
            [this] { TariffChosen(TrfCB->currentData().toDouble()); });
    connect(CurCB, &QComboBox::activated, this,
            [this] { CurrencyChosen(CurCB->currentData().toDouble()); });
    connect(PmtCB, &QComboBox::activated, this, [this] { PmtChosen(); });
    connect(ProfileCB, &QComboBox::activated, this, [this] {
        Dm().SetOrdValue(QStringLiteral("ORD_TYPE"), ProfileCB->currentData());
        Modified();
    });
    connect(WarrantyCB, &QComboBox::activated, this, [this] {
        Dm().SetOrdValue(QStringLiteral("ORD_WARRANTY"), WarrantyCB->currentData());
        Modified();
    });
    connect(JobsByDiaCB, &QCheckBox::clicked, this, [this](bool on) { SetJobsByDia(on); });
    connect(StfsByJobCB, &QCheckBox::clicked, this, [this](bool on) { SetStfsByJob(on); });

    // Data-aware fields.
    Binder().Bind(TitleE, &dm.UdiQuery(), QStringLiteral("ORD_TITLE"));
    Binder().Bind(NoteE, &dm.UdiQuery(), QStringLiteral("ORD_NOTE"));
    Binder().Bind(CntE, &dm.UdiQuery(), QStringLiteral("ORD_CNT_NO"));
    Binder().Bind(
        TextM, &dm.UdiQuery(), QStringLiteral("ORD_TEXT"),
        [](const QVariant& v, QTextEdit* e) {
            e->clear();
            const QByteArray b = v.toByteArray();
            if (!b.isEmpty())
                BlobToRichText(b, e->document());
        },
        [](const QTextEdit* e) {
            return e->document()->isEmpty() ? QVariant() : QVariant(DocumentToRtf(e->document()));
        });

    ApplyCreationRights();
    resize(qMin(ScaledFormWidth(0.95), 1340), qMin(ScaledFormHeight(0.85), 700));
    LocalizeForm(this);
}

TOrdWindowForm::~TOrdWindowForm()
{
    if (FDiasSel)
        FDiasSel->close();
}

TOrdsDM& TOrdWindowForm::Dm() const
{
    return *OrdsDM();
}

void TOrdWindowForm::BuildHead(QWidget* head)
{
    auto* g = new QGridLayout(head);
    g->setContentsMargins(0, 0, 0, 0);
    TitleE = Edit(this, "TitleE", false);
    NumberE = Edit(this, "NumberE");
    NumberE->setMaximumWidth(110);
    PatE = Edit(head, "PatE");
    OrgE = Edit(head, "OrgE");
    OrgSelBtn = Button(head, "OrgSelBtn", QStringLiteral("..."), L("Выбор организации"));
    const char* docNames[4] = {"Doc1E", "Doc2E", "Doc3E", "Doc4E"};
    const char* docBtns[4] = {"Doc1Btn", "Doc2Btn", "Doc3Btn", "Doc4Btn"};
    const QString docHints[4] = {L("Выбор ведущего специалиста"), L("Выбор специалиста 2"),
                                 L("Выбор специалиста 3"), L("Выбор специалиста 4")};
    for (int i = 0; i < 4; ++i) {
        DocE[i] = Edit(head, docNames[i]);
        DocBtn[i] = Button(head, docBtns[i], QStringLiteral("..."), docHints[i]);
    }
    DivE = Edit(head, "DivE");
    DivSelBtn = Button(head, "DivSelBtn", QStringLiteral("..."), L("Выбор подразделения"));
    CabE = Edit(head, "CabE");
    CabSelBtn = Button(head, "CabSelBtn", QStringLiteral("..."), L("Выбор кабинета"));
    CntE = Edit(head, "CntE", false);
    StrtE = Edit(head, "StrtE");
    StrtBtn = Button(head, "StrtBtn", QStringLiteral("..."));
    FiniE = Edit(head, "FiniE");
    FiniBtn = Button(head, "FiniBtn", QStringLiteral("..."));
    PaidE = Edit(head, "PaidE");
    PaidBtn = Button(head, "PaidBtn", QStringLiteral("..."));
    KoE = Edit(head, "KoE", false);
    KoE->setToolTip(L("Коэффициент оплаты (значение от 0 до 1.0) (льгота, скидка, частичная "
                      "оплата наличными и т.п. ...)"));
    TrfCB = new QComboBox(head);
    TrfCB->setObjectName(QStringLiteral("TrfCB"));
    PmtCB = new QComboBox(head);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));

    auto underline = [](QLabel* l) {
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        return l;
    };
    auto pair = [](QWidget* e, QWidget* b) {
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        h->addWidget(e, 1);
        h->addWidget(b);
        b->setMaximumWidth(28);
        return h;
    };
    g->addWidget(new QLabel(L("Клиент:"), head), 0, 0);
    g->addWidget(PatE, 0, 1);
    g->addWidget(new QLabel(L("Организация:"), head), 1, 0);
    g->addLayout(pair(OrgE, OrgSelBtn), 1, 1);
    const char* docLabels[4] = {"Специалист 1:", "Специалист 2:", "Специалист 3:", "Специалист 4:"};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(L(docLabels[i]), head);
        g->addWidget(i == 0 ? underline(l) : l, i / 2, 2 + (i % 2) * 2);
        g->addLayout(pair(DocE[i], DocBtn[i]), i / 2, 3 + (i % 2) * 2);
    }
    g->addWidget(new QLabel(L("Подразделение:"), head), 2, 0);
    g->addLayout(pair(DivE, DivSelBtn), 2, 1);
    auto caption = [head](const char* name, const char* text) {
        auto* l = new QLabel(L(text), head);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    g->addWidget(caption("CabCapL", "Кабинет:"), 2, 2);
    g->addLayout(pair(CabE, CabSelBtn), 2, 3);
    g->addWidget(new QLabel(L("Договор:"), head), 2, 4);
    g->addWidget(CntE, 2, 5);
    g->addWidget(new QLabel(L("Дата нач."), head), 0, 6);
    g->addLayout(pair(StrtE, StrtBtn), 0, 7);
    g->addWidget(new QLabel(L("Окончено"), head), 1, 6);
    g->addLayout(pair(FiniE, FiniBtn), 1, 7);
    g->addWidget(caption("PaidCapL", "Закрыто:"), 2, 6);
    g->addLayout(pair(PaidE, PaidBtn), 2, 7);
    g->addWidget(caption("KoCapL", "Коэф. оплаты (КО):"), 3, 0);
    g->addWidget(KoE, 3, 1);
    g->addWidget(underline(new QLabel(L("Тариф:"), head)), 3, 2);
    g->addWidget(TrfCB, 3, 3);
    g->addWidget(underline(new QLabel(L("ФО:"), head)), 3, 4);
    g->addWidget(PmtCB, 3, 5);

    connect(OrgSelBtn, &QPushButton::clicked, this, [this] { OrgSelBtnClick(); });
    connect(DocBtn[0], &QPushButton::clicked, this, [this] { Doc1BtnClick(); });
    for (int i = 1; i < 4; ++i)
        connect(DocBtn[i], &QPushButton::clicked, this, [this, i] { DocBtnClick(i + 1); });
    connect(DivSelBtn, &QPushButton::clicked, this, [this] { DivSelBtnClick(); });
    connect(CabSelBtn, &QPushButton::clicked, this, [this] { CabSelBtnClick(); });
    connect(StrtBtn, &QPushButton::clicked, this, [this] { StrtBtnClick(); });
    connect(FiniBtn, &QPushButton::clicked, this, [this] { FiniBtnClick(); });
    connect(PaidBtn, &QPushButton::clicked, this, [this] { PaidBtnClick(); });
    connect(KoE, &QLineEdit::textEdited, this, [this] {
        bool ok = false;
        const double ko = KoValue(&ok);
        if (ok) {
            Dm().SetOrdValue(QStringLiteral("ORD_ARGENCY_FACTOR"), ko);
            Modified();
        }
    });
}

QWidget* TOrdWindowForm::BuildDiaJobTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("DiaJobTS"));
    auto* split = new QSplitter(Qt::Vertical, tab);
    split->setObjectName(QStringLiteral("DiaJobSplitter"));

    auto* diaP = new QGroupBox(L("Диагнозы"), split);
    diaP->setObjectName(QStringLiteral("DiaP"));
    auto* dl = new QVBoxLayout(diaP);
    auto* db = new QHBoxLayout;
    DiaAddBtn =
        Button(diaP, "DiaAddBtn", L("Добавить"), L("Добавить новые диагнозы / стандарты лечения"));
    DiaUpdBtn = Button(diaP, "DiaUpdBtn", L("Изменить"));
    DiaDelBtn = Button(diaP, "DiaDelBtn", L("Удалить"));
    DiaPrintBtn =
        Button(diaP, "DiaPrintBtn", QStringLiteral("P"), L("Печать списка диагнозов / стандартов"));
    DiaPrevBtn =
        Button(diaP, "DiaPrevBtn", QStringLiteral("<"), L("Предыдущий диагноз / стандарт"));
    DiaNextBtn = Button(diaP, "DiaNextBtn", QStringLiteral(">"), L("Следующий диагноз / стандарт"));
    for (QPushButton* b : {DiaAddBtn, DiaUpdBtn, DiaDelBtn, DiaPrintBtn})
        db->addWidget(b);
    db->addStretch();
    db->addWidget(DiaPrevBtn);
    db->addWidget(DiaNextBtn);
    DiaG = Grid(diaP, "DiaG", true);
    dl->addLayout(db);
    dl->addWidget(DiaG);

    auto* jobP = new QGroupBox(L("Услуги и товары"), split);
    jobP->setObjectName(QStringLiteral("JobP"));
    auto* jl = new QVBoxLayout(jobP);
    auto* jb = new QHBoxLayout;
    JobAddBtn =
        Button(jobP, "JobAddBtn", L("Добавить"), L("Вставить новую услугу / работу / товар"));
    JobUpdBtn = Button(jobP, "JobUpdBtn", L("Изменить"));
    JobDelBtn = Button(jobP, "JobDelBtn", L("Удалить"));
    JobsByDiaCB =
        new QCheckBox(FParams.JobsByDiaOff.isEmpty() ? GetMes(659) : FParams.JobsByDiaOff, jobP);
    JobsByDiaCB->setObjectName(QStringLiteral("JobsByDiaCB"));
    for (QPushButton* b : {JobAddBtn, JobUpdBtn, JobDelBtn})
        jb->addWidget(b);
    jb->addWidget(JobsByDiaCB, 1);
    JobG = Grid(jobP, "JobG", true);
    jl->addLayout(jb);
    jl->addWidget(JobG);
    split->addWidget(diaP);
    split->addWidget(jobP);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({160, 320});
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(split);

    connect(DiaAddBtn, &QPushButton::clicked, this, [this] { AddDiasClick(); });
    connect(DiaUpdBtn, &QPushButton::clicked, this, [this] { UpdDiaClick(); });
    connect(DiaG, &QTableView::doubleClicked, this, [this] {
        if (LinesEditable(TOrdLineKind::Dias))
            UpdDiaClick();
    });
    connect(DiaDelBtn, &QPushButton::clicked, this, [this] { DelDiaClick(); });
    connect(DiaPrintBtn, &QPushButton::clicked, this, [this] { PrintDiasClick(); });
    connect(DiaPrevBtn, &QPushButton::clicked, this, [this] { MoveDia(-1); });
    connect(DiaNextBtn, &QPushButton::clicked, this, [this] { MoveDia(1); });
    connect(JobAddBtn, &QPushButton::clicked, this, [this] { AddJobsSetClick(); });
    connect(JobUpdBtn, &QPushButton::clicked, this, [this] { UpdJobClick(); });
    connect(JobG, &QTableView::doubleClicked, this, [this] {
        if (LinesEditable(TOrdLineKind::Jobs))
            UpdJobClick();
    });
    connect(JobDelBtn, &QPushButton::clicked, this, [this] { DelJobsClick(); });
    return tab;
}

QWidget* TOrdWindowForm::BuildStfTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("StfTS"));
    auto* l = new QVBoxLayout(tab);
    auto* b = new QHBoxLayout;
    StfAddBtn = Button(tab, "StfAddBtn", L("Добавить"));
    StfUpdBtn = Button(tab, "StfUpdBtn", L("Изменить"));
    StfDelBtn = Button(tab, "StfDelBtn", L("Удалить"));
    StfsByJobCB =
        new QCheckBox(FParams.StfsByJobOff.isEmpty() ? GetMes(661) : FParams.StfsByJobOff, tab);
    StfsByJobCB->setObjectName(QStringLiteral("StfsByJobCB"));
    JobPrevBtn = Button(tab, "JobPrevBtn", QStringLiteral("<"), L("Предыдущая номенклатура"));
    JobNextBtn = Button(tab, "JobNextBtn", QStringLiteral(">"), L("Следующая номенклатура"));
    for (QPushButton* x : {StfAddBtn, StfUpdBtn, StfDelBtn})
        b->addWidget(x);
    b->addWidget(StfsByJobCB, 1);
    b->addWidget(JobPrevBtn);
    b->addWidget(JobNextBtn);
    StfG = Grid(tab, "StfG", true);
    auto* sum = new QHBoxLayout;
    StfsPriceL = new QLabel(tab);
    StfsPriceL->setObjectName(QStringLiteral("StfsPriceL"));
    sum->addStretch();
    sum->addWidget(new QLabel(L("Материалы на сумму:"), tab));
    sum->addWidget(StfsPriceL);
    l->addLayout(b);
    l->addWidget(StfG);
    l->addLayout(sum);
    connect(StfAddBtn, &QPushButton::clicked, this, [this] { InsStfClick(); });
    connect(StfUpdBtn, &QPushButton::clicked, this, [this] { UpdStfClick(); });
    connect(StfG, &QTableView::doubleClicked, this, [this] {
        if (LinesEditable(TOrdLineKind::Stfs) || HasUserFunction(CourseWindowRight::StfsInLocked))
            UpdStfClick();
    });
    connect(StfDelBtn, &QPushButton::clicked, this, [this] { DelStfsClick(); });
    connect(JobPrevBtn, &QPushButton::clicked, this, [this] { MoveJob(-1); });
    connect(JobNextBtn, &QPushButton::clicked, this, [this] { MoveJob(1); });
    return tab;
}

QWidget* TOrdWindowForm::BuildNoteTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("NoteTS"));
    auto* l = new QVBoxLayout(tab);
    auto* b = new QHBoxLayout;
    NoteAddBtn = Button(tab, "NoteAddBtn", L("Добавить..."));
    NoteUpdBtn = Button(tab, "NoteUpdBtn", L("Изменить..."));
    NoteDelBtn = Button(tab, "NoteDelBtn", L("Удалить..."));
    NoteSearchBtn = Button(tab, "NoteSearchBtn", L("Поиск"));
    for (QPushButton* x : {NoteAddBtn, NoteUpdBtn, NoteDelBtn, NoteSearchBtn})
        b->addWidget(x);
    b->addStretch();
    auto* split = new QSplitter(tab);
    split->setObjectName(QStringLiteral("NoteSplitter"));
    NoteG = Grid(split, "NoteG", false);
    NoteTextM = new QTextEdit(split);
    NoteTextM->setObjectName(QStringLiteral("NoteTextM"));
    NoteTextM->setReadOnly(true);
    split->addWidget(NoteG);
    split->addWidget(NoteTextM);
    l->addLayout(b);
    l->addWidget(split);
    connect(NoteAddBtn, &QPushButton::clicked, this, [this] { InsNoteClick(); });
    connect(NoteUpdBtn, &QPushButton::clicked, this, [this] { UpdNoteClick(); });
    connect(NoteG, &QTableView::doubleClicked, this, [this] { UpdNoteClick(); });
    connect(NoteDelBtn, &QPushButton::clicked, this, [this] { DelNoteClick(); });
    connect(NoteSearchBtn, &QPushButton::clicked, this, [this] { RefreshNotes(); });
    return tab;
}

QWidget* TOrdWindowForm::BuildTextTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TextTS"));
    auto* l = new QVBoxLayout(tab);
    if (!FParams.RichCommands.isEmpty()) {
        // The shared rich-text editor with the commands this window offers.
        Rich = new TRichEditor(tab);
        TextM = Rich->Editor();
        for (QAction* a : Rich->findChildren<QAction*>())
            if (!a->objectName().isEmpty() && !FParams.RichCommands.contains(a->objectName()))
                a->setVisible(false);
        Rich->TableMenu()->menuAction()->setVisible(
            FParams.RichCommands.contains(QStringLiteral("TableItem")));
        for (QAction* a : Rich->ToolBar()->actions())
            if (QWidget* w = Rich->ToolBar()->widgetForAction(a);
                w && !w->objectName().isEmpty() && !FParams.RichCommands.contains(w->objectName()))
                a->setVisible(false);
    } else {
        TextM = new QTextEdit(tab);
        TextM->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    TextM->setObjectName(QStringLiteral("TextM"));
    NoteE = Edit(tab, "NoteE", false);
    NoteE->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* c = new QHBoxLayout;
    auto* noteL = new QLabel(L("Комментарий:"), tab);
    c->addWidget(noteL);
    c->addWidget(NoteE, 1);
    noteL->setVisible(FParams.CommentField);
    NoteE->setVisible(FParams.CommentField);
    auto* fmt = new QHBoxLayout;
    struct TFmt
    {
        const char* Name;
        const char* Text;
        const char* Hint;
        std::function<void()> Slot;
    };
    const TFmt buttons[] = {
        {"AlignLeftBtn", "Л", "Влево", [this] { AlignText(Qt::AlignLeft); }},
        {"AlignCenterBtn", "Ц", "По центру", [this] { AlignText(Qt::AlignHCenter); }},
        {"AlignRightBtn", "П", "Вправо", [this] { AlignText(Qt::AlignRight); }},
        {"AlignJustifyBtn", "Ш", "Упорядочить равномерно по ширине",
         [this] { AlignText(Qt::AlignJustify); }},
        {"IndentBtn", ">>", "Отступ вправо", [this] { IndentText(20); }},
        {"OutdentBtn", "<<", "Отступ влево", [this] { IndentText(-20); }},
        {"ParaColorBtn", "Фон", "Фон параграфа", [this] { ParagraphBackgroundClick(); }},
        {"CutBtn", "Выр", "Удалить в буфер", [this] { TextM->cut(); }},
        {"CopyBtn", "Коп", "Копировать в буфер", [this] { TextM->copy(); }},
        {"PasteBtn", "Вст", "Вставить из буфера", [this] { TextM->paste(); }},
        {"UndoBtn", "Отм", "Отменить", [this] { TextM->undo(); }},
    };
    // The rich-text editor brings its own tool bar.
    if (!Rich)
        for (const TFmt& f : buttons) {
            QPushButton* b = Button(tab, f.Name, L(f.Text), L(f.Hint));
            b->setMaximumWidth(40);
            connect(b, &QPushButton::clicked, this, f.Slot);
            fmt->addWidget(b);
        }
    fmt->addStretch();
    l->addLayout(fmt);
    l->addWidget(Rich ? static_cast<QWidget*>(Rich) : TextM, 1);
    l->addLayout(c);
    return tab;
}

QWidget* TOrdWindowForm::BuildJobsPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("JobsPage"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(new QLabel(L("Ввод по кодам:"), page));
    CodeG = new QTableWidget(1, 2, page);
    CodeG->setObjectName(QStringLiteral("CodeG"));
    CodeG->setHorizontalHeaderLabels({GetMes(645), GetMes(646)});
    CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
    CodeG->verticalHeader()->hide();
    CodeG->setMaximumHeight(140);
    auto* cb = new QHBoxLayout;
    CodeInsBtn = Button(page, "CodeInsBtn", L("Вставить"),
                        L("Вставить товары / услуги по кодам из списка быстрого ввода"));
    CodeAddRowBtn = Button(page, "CodeAddRowBtn", QStringLiteral("+"),
                           L("Добавить новую строку в список ввода по кодам"));
    CodeDelRowBtn = Button(page, "CodeDelRowBtn", QStringLiteral("-"),
                           L("Удалить строку из списка ввода по кодам"));
    cb->addWidget(CodeInsBtn, 1);
    cb->addWidget(CodeAddRowBtn);
    cb->addWidget(CodeDelRowBtn);
    StdBtn = Button(page, "StdBtn", L("Добавить по стандарту...     "));
    DoneBtn = Button(page, "DoneBtn", L("Выполнить"));
    DoneAllBtn = Button(page, "DoneAllBtn", L("Выполнить все"));
    JobsSetBtn = Button(page, "JobsSetBtn", L("Добавить товары и услуги..."));
    EncJobsBtn = Button(page, "EncJobsBtn", L("Добавить по договору...      "));
    ExcelBtn = Button(page, "ExcelBtn", L("Экспорт в MS Excel"));
    DoneDateE = Edit(page, "DoneDateE");
    DoneDateE->setToolTip(L("Дата выполнения услуги по команде \"Выполнить\""));
    DoneDateBtn = Button(page, "DoneDateBtn", QStringLiteral("..."));
    auto* dd = new QHBoxLayout;
    dd->addWidget(new QLabel(L("Дата вып."), page));
    dd->addWidget(DoneDateE, 1);
    dd->addWidget(DoneDateBtn);
    l->addWidget(CodeG);
    l->addLayout(cb);
    for (QPushButton* b : {StdBtn, DoneBtn, DoneAllBtn, JobsSetBtn, EncJobsBtn, ExcelBtn})
        l->addWidget(b);
    l->addLayout(dd);
    l->addStretch();
    connect(CodeInsBtn, &QPushButton::clicked, this, [this] { AddByCodesClick(); });
    connect(CodeAddRowBtn, &QPushButton::clicked, this, [this] {
        const int r = CodeG->rowCount();
        CodeG->insertRow(r);
        CodeG->setItem(r, 1, new QTableWidgetItem(QStringLiteral("1")));
        CodeG->setCurrentCell(r, 0);
    });
    connect(CodeDelRowBtn, &QPushButton::clicked, this, [this] {
        if (CodeG->rowCount() > 1)
            CodeG->removeRow(CodeG->rowCount() - 1);
    });
    connect(StdBtn, &QPushButton::clicked, this, [this] { AddJobsByStandardClick(); });
    connect(DoneBtn, &QPushButton::clicked, this, [this] { DoneJobsClick(); });
    connect(DoneAllBtn, &QPushButton::clicked, this, [this] { DoneAllJobsClick(); });
    connect(JobsSetBtn, &QPushButton::clicked, this, [this] { AddJobsSetClick(); });
    connect(EncJobsBtn, &QPushButton::clicked, this, [this] { AddJobsByProgrammeClick(); });
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExportJobsExcelClick(); });
    connect(DoneDateBtn, &QPushButton::clicked, this, [this] {
        QLineEdit probe;
        probe.setText(DoneDateE->text());
        if (PickEditDate(&probe))
            SetDoneDate(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")));
    });
    return page;
}

QWidget* TOrdWindowForm::BuildStfsPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("StfsPage"));
    auto* l = new QVBoxLayout(page);
    WriteAllBtn = Button(page, "WriteAllBtn", L("Списать все"));
    WriteBtn = Button(page, "WriteBtn", L("Списать"));
    NormsOneBtn = Button(page, "NormsOneBtn", L("Добавить нормативы ПУ"));
    NormsAllBtn = Button(page, "NormsAllBtn", L("Добавить нормативы ПВУ"));
    GiveWriteBtn = Button(page, "GiveWriteBtn", L("Выдать и списать"));
    for (QPushButton* b : {WriteAllBtn, WriteBtn, NormsOneBtn, NormsAllBtn, GiveWriteBtn})
        l->addWidget(b);
    NormsOneBtn->setEnabled(false);
    auto* g = new QGridLayout;
    OsfDateE = Edit(page, "OsfDateE");
    OsfDateBtn = Button(page, "OsfDateBtn", QStringLiteral("..."));
    OsfWarE = Edit(page, "OsfWarE");
    OsfWarBtn = Button(page, "OsfWarBtn", QStringLiteral("..."), L("Выбор склада"));
    OsfDocCB = new QCheckBox(L("Спец:"), page);
    OsfDocCB->setObjectName(QStringLiteral("OsfDocCB"));
    OsfDocCB->setChecked(true);
    OsfCabCB = new QCheckBox(L("Кабинет:"), page);
    OsfCabCB->setObjectName(QStringLiteral("OsfCabCB"));
    OsfCabCB->setChecked(true);
    OsfPlaCB = new QCheckBox(L("РМ:"), page);
    OsfPlaCB->setObjectName(QStringLiteral("OsfPlaCB"));
    OsfPlaCB->setToolTip(L("На рабочее место"));
    OsfPlaE = Edit(page, "OsfPlaE", false);
    OsfPlaE->setMaxLength(10);
    OsfDocE = Edit(page, "OsfDocE");
    OsfDocBtn =
        Button(page, "OsfDocBtn", QStringLiteral("..."), L("Выбор врача для списания материала"));
    OsfCabE = Edit(page, "OsfCabE");
    g->addWidget(new QLabel(L("На дату:"), page), 0, 0);
    g->addWidget(OsfDateE, 0, 1);
    g->addWidget(OsfDateBtn, 0, 2);
    g->addWidget(new QLabel(L("Со склада:"), page), 1, 0);
    g->addWidget(OsfWarE, 1, 1);
    g->addWidget(OsfWarBtn, 1, 2);
    g->addWidget(OsfDocCB, 2, 0);
    g->addWidget(OsfDocE, 2, 1);
    g->addWidget(OsfDocBtn, 2, 2);
    g->addWidget(OsfCabCB, 3, 0);
    g->addWidget(OsfCabE, 3, 1);
    g->addWidget(OsfPlaCB, 4, 0);
    g->addWidget(OsfPlaE, 4, 1);
    l->addLayout(g);
    l->addStretch();
    connect(WriteAllBtn, &QPushButton::clicked, this, [this] { WriteOffAllClick(); });
    connect(WriteBtn, &QPushButton::clicked, this, [this] { WriteOffClick(); });
    connect(NormsOneBtn, &QPushButton::clicked, this, [this] { InsNormsOneClick(); });
    connect(NormsAllBtn, &QPushButton::clicked, this, [this] { InsNormsAllClick(); });
    connect(GiveWriteBtn, &QPushButton::clicked, this, [this] { GiveAndWriteOffClick(); });
    connect(OsfDocBtn, &QPushButton::clicked, this, [this] { OsfDocBtnClick(); });
    connect(OsfWarBtn, &QPushButton::clicked, this, [this] { OsfWarBtnClick(); });
    connect(OsfDateBtn, &QPushButton::clicked, this, [this] {
        QLineEdit probe;
        probe.setText(OsfDateE->text());
        if (PickEditDate(&probe))
            SetWriteOffDate(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")));
    });
    return page;
}

QWidget* TOrdWindowForm::BuildTextPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("TextPage"));
    auto* l = new QVBoxLayout(page);
    OpenTextBtn = Button(page, "OpenTextBtn", L("Открыть..."),
                         L("Открыть файл С ЗАПОЛНЕНИЕМ шаблонных полей"));
    PreviewTextBtn = Button(page, "PreviewTextBtn", L("Просмотр..."));
    PrintTextBtn = Button(page, "PrintTextBtn", L("Печать..."));
    FillDiasBtn = Button(page, "FillDiasBtn", L("Диагнозы"));
    FillJobsBtn = Button(page, "FillJobsBtn", L("Услуги"));
    FillStfsBtn = Button(page, "FillStfsBtn", L("Материалы"));
    FillFieldsBtn = Button(page, "FillFieldsBtn", L("Шаблонные поля..."),
                           L("Заполнить шаблонные поля значениями из базы данных"));
    l->addWidget(OpenTextBtn);
    l->addWidget(PreviewTextBtn);
    l->addWidget(PrintTextBtn);
    l->addWidget(new QLabel(L("Заполнить:"), page));
    for (QPushButton* b : {FillDiasBtn, FillJobsBtn, FillStfsBtn, FillFieldsBtn})
        l->addWidget(b);
    l->addStretch();
    connect(OpenTextBtn, &QPushButton::clicked, this, [this] { OpenTemplateClick(); });
    connect(PreviewTextBtn, &QPushButton::clicked, this, [this] { PreviewTextClick(); });
    connect(PrintTextBtn, &QPushButton::clicked, this, [this] { PrintTextClick(); });
    connect(FillDiasBtn, &QPushButton::clicked, this, [this] { InsertDiasText(); });
    connect(FillJobsBtn, &QPushButton::clicked, this, [this] { InsertJobsText(); });
    connect(FillStfsBtn, &QPushButton::clicked, this, [this] { InsertStfsText(); });
    connect(FillFieldsBtn, &QPushButton::clicked, this, [this] { FillTemplateClick(); });
    return page;
}

QAction* TOrdWindowForm::AddAction(QWidget* owner, const char* name, const QString& text,
                                   const QKeySequence& key, std::function<void()> slot)
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(a, &QAction::triggered, this, std::move(slot));
    owner->addAction(a);
    FActions.insert(QLatin1String(name), a);
    return a;
}

QAction* TOrdWindowForm::Action(const QString& name) const
{
    return FActions.value(name);
}

void TOrdWindowForm::BuildMenus()
{
    // Diagnoses.
    AddAction(DiaG, "DiaInsItem", L("&Вставить"), Qt::Key_Insert, [this] { InsDiaClick(); });
    AddAction(DiaG, "DiaUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdDiaClick(); });
    AddAction(DiaG, "DiaDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelDiaClick(); });
    AddAction(DiaG, "DiaDelJobsItem", L("Уд&алить диагноз и связанные с ним услуги"),
              QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DelDiaJobsClick(); });
    AddAction(DiaG, "PrintSchemeItem", L("&Печать на схеме"), QKeySequence(Qt::CTRL | Qt::Key_P),
              [] {});
    AddAction(DiaG, "DiaSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabDiaQuery(), DiaG); });
    // Services.
    AddAction(JobG, "JobInsItem", L("&Добавить"), Qt::Key_Insert, [this] { AddJobsSetClick(); });
    AddAction(JobG, "JobUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdJobClick(); });
    AddAction(JobG, "JobDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelJobsClick(); });
    AddAction(JobG, "JobStdItem", L("Вставить услуги &по диагнозу"), {},
              [this] { AddJobsByStandardClick(); });
    AddAction(JobG, "JobDoneItem", L("Вып&олнить выделенные услуги"), {},
              [this] { DoneJobsClick(); });
    AddAction(JobG, "JobDoneAllItem", L("Выполнить вс&е услуги"), {},
              [this] { DoneAllJobsClick(); });
    AddAction(JobG, "JobSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabJobQuery(), JobG); });
    AddAction(JobG, "JobTextItem", L("Экспорт в текстовый файл..."), {},
              [this] { ExportJobsTextClick(); });
    AddAction(JobG, "JobExcelItem", L("Экспорт в MS Excel..."), {},
              [this] { ExportJobsExcelClick(); });
    AddAction(JobG, "RefreshPricesItem", L("&Обновить цены"), {}, [this] { RefreshPricesClick(); });
    // Materials.
    AddAction(StfG, "StfInsItem", L("&Вставить"), Qt::Key_Insert, [this] { InsStfClick(); });
    AddAction(StfG, "StfUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdStfClick(); });
    AddAction(StfG, "StfDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelStfsClick(); });
    AddAction(StfG, "StfNormsItem", L("В&ставить материалы по всем услугам"), {},
              [this] { InsNormsAllClick(); });
    AddAction(StfG, "StfGiveItem", L("Выдать на &пациента"), {}, [this] {
        const double store = FParams.GiveFromCourseDivision
                                 ? Dm().OrdNumber(QStringLiteral("ORD_DIV_NO"))
                                 : WriteOffStore;
        ForSelectedStfs([this, store] { Dm().GiveOsf(store); });
        AfterStfsChanged();
    });
    AddAction(StfG, "StfWriteItem", L("Сп&исать на врача/кабинет/рабочее место"), {},
              [this] { WriteOffClick(); });
    AddAction(StfG, "StfGiveWriteItem",
              L("Выдать на пациента &и списать на врача/кабинет/рабочее место"), {},
              [this] { GiveAndWriteOffClick(); });
    AddAction(StfG, "StfSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabStfQuery(), StfG); });
    // Card entries.
    AddAction(NoteG, "NoteInsItem", L("&Добавить"), Qt::Key_Insert, [this] { InsNoteClick(); });
    AddAction(NoteG, "NoteUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdNoteClick(); });
    AddAction(NoteG, "NoteDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelNoteClick(); });
    // The code entry grid: Ins, Del and Enter while no cell is being edited (eventFilter).
    CodeG->installEventFilter(this);
    // Text. The rich-text editor has its own edit commands, under the same names.
    if (Rich) {
        const std::pair<const char*, const char*> own[] = {{"CutItem", "CutItem"},
                                                           {"CopyItem", "CopyItem"},
                                                           {"PasteItem", "PasteItem"},
                                                           {"UndoItem", "UndoItem"},
                                                           {"TextSelAllItem", "SelectAllItem"}};
        for (const auto& [name, command] : own)
            FActions.insert(QLatin1String(name), Rich->Command(QLatin1String(command)));
    } else {
        AddAction(TextM, "CutItem", L("&Вырезать"), QKeySequence::Cut, [this] { TextM->cut(); });
        AddAction(TextM, "CopyItem", L("&Копировать"), QKeySequence::Copy,
                  [this] { TextM->copy(); });
        AddAction(TextM, "PasteItem", L("Вст&авить"), QKeySequence::Paste,
                  [this] { TextM->paste(); });
        AddAction(TextM, "UndoItem", L("&Отменить"), QKeySequence::Undo, [this] { TextM->undo(); });
    }
    for (QAction* join :
         {AddAction(TextM, "JoinDiasItem", L("Склеить и внести диагнозы строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_W), [this] { InsertDiasText(); }),
          AddAction(TextM, "JoinJobsItem", L("Склеить и внести услуги строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_E), [this] { InsertJobsText(); }),
          AddAction(TextM, "JoinStfsItem", L("Склеить и внести материалы строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_R), [this] { InsertStfsText(); })})
        if (Rich)
            Rich->PopupMenu()->addAction(join);
    if (!Rich)
        AddAction(TextM, "TextSelAllItem", L("В&ыделить все"), QKeySequence::SelectAll,
                  [this] { TextM->selectAll(); });
    AddAction(NoteE, "NoteDiasItem", L("Записать краткую информацию о диагнозах в заметки"), {},
              [this] {
                  Dm().JoinDiasText();
                  Binder().Load();
                  Modified();
              });
    AddAction(NoteE, "NoteJobsItem", L("Записать краткую информацию об услугах в заметки"), {},
              [this] {
                  Dm().JoinJobsText();
                  Binder().Load();
                  Modified();
              });
    // The window.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    AddAction(this, "UnlockItem", L("Разблокировать счет и очистить дату закрытия"), {},
              [this] { UnlockItemClick(); });
    for (const QString& name : FParams.HiddenActions)
        if (QAction* a = Action(name))
            a->setVisible(false);
}

void TOrdWindowForm::ApplyCreationRights()
{
    const TOrdsDM& dm = Dm();
    LeftPC->setTabVisible(LeftPC->indexOf(DiaJobTS), FParams.FixedTabs || dm.Settings.ShowJobsTab);
    LeftPC->setTabVisible(LeftPC->indexOf(StfTS), FParams.FixedTabs || dm.Settings.ShowStfsTab);
    if (HasUserFunction(CourseWindowRight::ReadOnly))
        OKBtn->setEnabled(false);
    Action(QStringLiteral("UnlockItem"))->setEnabled(HasUserFunction(CourseWindowRight::Unlock));
    LeftPC->setTabVisible(LeftPC->indexOf(NoteTS),
                          FParams.FixedTabs || !HasUserFunction(CourseWindowRight::NoNotes));
    LeftPC->setTabVisible(LeftPC->indexOf(TextTS), !HasUserFunction(CourseWindowRight::NoText));
    Action(QStringLiteral("RefreshPricesItem"))->setEnabled(IsAdmin);
    // 100019 is checked on showing, when specialist 1 is known.
    if (HasUserFunction(CourseWindowRight::NoDone)) {
        DoneBtn->setEnabled(false);
        Action(QStringLiteral("JobDoneItem"))->setEnabled(false);
    }
    const int docRights[4] = {CourseWindowRight::NoDoc1, CourseWindowRight::NoDoc2,
                              CourseWindowRight::NoDoc3, CourseWindowRight::NoDoc4};
    for (int i = 0; i < 4; ++i)
        if (HasUserFunction(docRights[i]))
            DocBtn[i]->setEnabled(false);
    if (HasUserFunction(CourseWindowRight::NoOsfDoc))
        OsfDocBtn->setEnabled(false);
}

// --- showing
// ---------------------------------------------------------------------------------------

void TOrdWindowForm::FillLookups()
{
    auto fill = [](QComboBox* combo, const char* sql) {
        combo->clear();
        TQuery q(&RequireMainDatabase());
        q.SetSql(QLatin1String(sql));
        for (q.Open(); !q.Eof(); q.Next())
            combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    };
    // The tariffs in force, and the course's own even when it is no longer in force.
    fill(TrfCB, "select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME");
    fill(CurCB, "select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO");
    fill(PmtCB, HasUserFunction(100000)
                    ? "select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"
                    : "select PMT_NO, PMT_NAME from PAYMETHODS where PMT_NO <> 121 order by "
                      "PMT_NAME");
    // Tariffs not in force are offered no more.
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select TRF_NO from TARIFFS where TRF_ON_OFF = '-'"));
    const double own = Dm().OrdNumber(QStringLiteral("ORD_TRF_NO"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const double k = q.Fields(0).AsFloat();
        const int i = TrfCB->findData(k);
        if (i >= 0 && k != own)
            TrfCB->removeItem(i);
    }
}

void TOrdWindowForm::SelectCombo(QComboBox* combo, double key)
{
    combo->setCurrentIndex(key != 0 ? combo->findData(key) : -1);
}

void TOrdWindowForm::NewCourseTypeAndTitle()
{
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QStringLiteral("ORD_TYPE"), FParams.OrdType);
    dm.SetOrdValue(QStringLiteral("ORD_TITLE"),
                   FitColumnText(QStringLiteral("ORDERS"), QStringLiteral("ORD_TITLE"),
                                 FParams.NewTitlePrefix + KeyText(dm.OrdNo())));
}

void TOrdWindowForm::NewCourseDefaults()
{
    TOrdsDM& dm = Dm();
    const TNewOrderValues& v = dm.NewOrd;
    TQuery& udi = dm.UdiQuery();
    if (FOpen.PresetKey != 0)
        udi.FieldByName(OrdNoF).SetValue(FOpen.PresetKey);
    auto set = [&dm](const char* field, const QVariant& value) {
        dm.SetOrdValue(QLatin1String(field), value);
    };
    double lead = 0;
    // The client's coefficient when he has one (0 is a full discount), else 1.
    double ratePay = 1;
    if (v.PatNo != 0) {
        TQuery q(dm.Database());
        q.SetSql(QStringLiteral("select PER_DOC_NO_MAIN, PER_RATE_PAY from PERSONS where PER_NO = "
                                ":No"));
        q.SetParam(QStringLiteral("No"), v.PatNo);
        q.Open();
        if (!q.Eof()) {
            lead = q.Fields(0).AsFloat();
            if (!q.Fields(1).IsNull())
                ratePay = q.Fields(1).AsFloat();
        }
    }
    const TNewCourseDocs docs =
        NewCourseDocs(OptionText("OPT_GET_ORD_DOC1"), v.Doc1No, MainState().UserPerNo, lead);
    if (docs.Set) {
        set("ORD_DOC1_NO", Key(docs.Doc1));
        if (docs.SetDoc4)
            set("ORD_DOC4_NO", Key(docs.Doc4));
    }
    set("ORD_ARGENCY_FACTOR", ratePay);
    set("ORD_STRT", v.Start.isValid() ? v.Start : ServerNow());
    set("ORD_PAT_NO", Key(v.PatNo));
    set("ORD_ORG_NO", Key(v.OrgNo));
    set("ORD_CNT_NO", Key(v.CntNo));
    set("ORD_CAB_NO", Key(v.CabNo));
    set("ORD_ENC_NO", Key(v.EncNo));
    set("ORD_TRF_NO", Key(v.TrfNo));
    set("ORD_PMT_NO", Key(v.PmtNo));
    set("ORD_VIS_NO", Key(v.VisNo));
    const double doc1 = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    const double div = doc1 != 0 ? GetPersonDivNo(doc1) : 0;
    set("ORD_DIV_NO", Key(div != 0 ? div : v.DivNo));
    set("ORD_CRN_NO", Key(v.CurNo != 0 ? v.CurNo : 100.0));
    set("ORD_INC_STFS", 0);
    NewCourseTypeAndTitle();
    FPosted = false;
}

void TOrdWindowForm::ShowNames()
{
    TOrdsDM& dm = Dm();
    PatE->setText(PersonName(dm.OrdNumber(QStringLiteral("ORD_PAT_NO"))));
    OrgE->setText(Name("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_ORG_NO"))));
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_DIV_NO"))));
    CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_CAB_NO"))));
    for (int i = 0; i < 4; ++i)
        DocE[i]->setText(PersonName(dm.OrdNumber(QLatin1String(DocField[i]))));
    NumberE->setText(KeyText(dm.OrdNo()));
    TQuery& udi = dm.UdiQuery();
    auto date = [&udi](const char* f, bool time) {
        const TField& fl = udi.FieldByName(QLatin1String(f));
        if (fl.IsNull())
            return QString();
        return time ? fl.AsDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                    : fl.AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    };
    StrtE->setText(date("ORD_STRT", true));
    FiniE->setText(date("ORD_FINI", false));
    PaidE->setText(date("ORD_PAID", false));
    KoE->setText(QString::number(dm.OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR")), 'g', 12));
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    SelectCombo(CurCB, dm.OrdNumber(QStringLiteral("ORD_CRN_NO")));
    SelectCombo(PmtCB, dm.OrdNumber(QStringLiteral("ORD_PMT_NO")));
    ProfileCB->setCurrentIndex(ProfileCB->findData(int(dm.OrdNumber(QStringLiteral("ORD_TYPE")))));
    WarrantyCB->setCurrentIndex(
        qMax(0, WarrantyCB->findData(int(dm.OrdNumber(QStringLiteral("ORD_WARRANTY"))))));
    FCurNo = dm.OrdNumber(QStringLiteral("ORD_CRN_NO"));
}

void TOrdWindowForm::showEvent(QShowEvent* event)
{
    if (FShown) {
        TEditorForm::showEvent(event);
        return;
    }
    FShown = true;
    TOrdsDM& dm = Dm();
    ApplyGridFontStyle(this);
    FillLookups();
    if (Tag == 1) {
        NewCourseDefaults();
        // The row is stored now, inside the protocol's transaction, so that every line written
        // from here on has its course; a discarded course is deleted with its lines.
        try {
            TQuery& udi = dm.UdiQuery();
            udi.Post();
            udi.Edit();
            FPosted = true;
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    } else {
        FPosted = true;
    }
    TEditorForm::showEvent(event); // the binder loads the row
    dm.CourseOpened();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag != 1)
        dm.OldOrdText = ChangeLogText(dm.OrdNumber(QStringLiteral("ORD_TOTAL_PRICE")),
                                      dm.OrdNumber(QStringLiteral("ORD_TOTAL_PAY")));
    ShowNames();
    if (dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) != 0)
        OsfCabCB->setChecked(true);
    WriteOffCab = dm.OrdNumber(QStringLiteral("ORD_CAB_NO"));
    OsfCabE->setText(CabE->text());
    SetWriteOffStore(dm.OrdNumber(QStringLiteral("ORD_DIV_NO")));
    setWindowTitle(FParams.Caption + QStringLiteral(" - ") + PatE->text());
    const QString osfOption = OptionText("OPT_GET_OSF_DOC");
    if (osfOption.isEmpty() || osfOption == u"0")
        SetWriteOffDoc(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")));
    else if (osfOption == u"1")
        SetWriteOffDoc(MainState().UserPerNo);
    DoneDateE->setText(dm.LineDate.toString(QStringLiteral("dd.MM.yyyy")));
    OsfDateE->setText(dm.LineDate.toString(QStringLiteral("dd.MM.yyyy")));
    SetJobsByDia(false);
    SetStfsByJob(false);
    FStfsStale = FNotesStale = true;
    LeftTabChanged(LeftPC->currentIndex());
    ApplyCommandStates();
    if (Tag != 1)
        CancelBtn->hide();
    ApplyGuards();
    ShowTotals();
    CourseShown();
    FClosedByButton = false;
    SetChanged(false);
}

void TOrdWindowForm::FitListColumn(QTableView* grid, int lastColumn, const char* field)
{
    auto* model = qobject_cast<TQueryModel*>(grid->model());
    if (!model || !model->Query() || !model->Query()->Active())
        return;
    const int column = model->Query()->FindFieldIndex(QLatin1String(field));
    if (column >= 0)
        FitGridColumn(grid, lastColumn, column);
}

void TOrdWindowForm::FitListColumns()
{
    FitListColumn(DiaG, 6, "DIA_TEXT");
    FitListColumn(JobG, 14, "JOB_NAME");
    FitListColumn(StfG, 11, "STUFF_NAME");
    FitListColumn(NoteG, 3, "NOTE_TITLE");
}

bool TOrdWindowForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && FShown &&
        (watched == DiaG || watched == JobG || watched == StfG || watched == NoteG))
        FitListColumns();
    // With a cell being edited the focus is in its editor, not in the grid.
    if (watched == CodeG && e->type() == QEvent::KeyPress && QApplication::focusWidget() == CodeG) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Insert:
            CodeAddRowBtn->click();
            return true;
        case Qt::Key_Delete:
            CodeDelRowBtn->click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CodeInsBtn->isEnabled())
                AddByCodesClick();
            return true;
        default:
            break;
        }
    }
    return TEditorForm::eventFilter(watched, e);
}

QString TOrdWindowForm::ChangeLogText(double total, double totalKo) const
{
    if (FParams.ChangeLogWithoutKo)
        return QStringLiteral("< %1 >").arg(Money(total));
    return QStringLiteral("< %1 / с КО: %2 >").arg(Money(total), Money(totalKo));
}

bool TOrdWindowForm::event(QEvent* e)
{
    // Once per opening: a warning at every activation would come back each time its own message
    // box gave the focus back to the window.
    if (e->type() == QEvent::WindowActivate && FShown && !FDoc1Warned &&
        Dm().OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 &&
        OptionText("OPT_GET_ORD_DOC1").isEmpty()) {
        FDoc1Warned = true;
        ShowWarning(FParams.Doc1Warning.isEmpty()
                        ? L("Предупреждение: У Вас не задан параметр \"Настройки частные / Счета / "
                            "Как заполнять специалистов в новом счете\". Чтобы поле "
                            "\"Специалист...\" заполнялось автоматически, рекомендуем задать этот "
                            "параметр в частных настройках.")
                        : FParams.Doc1Warning);
    }
    return TEditorForm::event(e);
}

void TOrdWindowForm::ApplyCommandStates()
{
    TOrdsDM& dm = Dm();
    ApplyCreationRights();
    const bool programme = dm.OrdNumber(QStringLiteral("ORD_ENC_NO")) != 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{KoE, TrfCB, PmtCB, JobsSetBtn, JobAddBtn, JobUpdBtn})
        w->setEnabled(w->isEnabled() && !programme);
    Action(QStringLiteral("JobInsItem"))->setEnabled(!programme);
    EncJobsBtn->setEnabled(programme);
    // Own data only: specialist 1 of another person stays.
    if (HasUserFunction(CourseWindowRight::OwnOnly) &&
        dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) != MainState().UserPerNo)
        DocBtn[0]->setEnabled(false);
    if (HasUserFunction(CourseWindowRight::Doc1Anyway))
        DocBtn[0]->setEnabled(true);
    StdBtn->setEnabled(dm.JobsByDiaMode && !LinesLocked());
    Action(QStringLiteral("JobStdItem"))->setEnabled(dm.JobsByDiaMode && !LinesLocked());
    NormsOneBtn->setEnabled(dm.StfsByJobMode && !LinesLocked());
}

void TOrdWindowForm::ApplyGuards()
{
    TOrdsDM& dm = Dm();
    const QDateTime start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    const bool finished = FParams.FinishedLocks && Tag != 1 &&
                          !dm.UdiQuery().FieldByName(QStringLiteral("ORD_FINI")).IsNull();
    const TOrdGuards g =
        OrdEditGuards(Tag == 1, start, dm.OrdClosed() || finished, ServerNow().date(),
                      [](int r) { return HasUserFunction(r); });
    if (g.StartToNow) {
        dm.SetOrdValue(QStringLiteral("ORD_STRT"), ServerNow());
        ShowNames();
    }
    if (g.DatesDisabled) {
        StrtBtn->setEnabled(false);
        DoneDateBtn->setEnabled(false);
    }
    if (g.OkDisabled)
        OKBtn->setEnabled(false);
    // The grids' menu items as the course's kind and the rights left them, for the line kinds
    // a paid course keeps.
    QHash<QAction*, bool> menuStates;
    for (QTableView* grid : {DiaG, JobG, StfG})
        for (QAction* a : grid->actions())
            menuStates.insert(a, a->isEnabled());
    if (g.Locked && g.PaidOnly && !FOpen.LockRefused && FParams.PaidAttributesEditable)
        LockLines();
    else if (g.Locked || FOpen.LockRefused)
        Lock(g.Restriction);
    if (g.Locked && g.PaidOnly && !FOpen.LockRefused) {
        const TPaidLineAllowance allowed = PaidLineAllowance();
        dm.AllowPaidLines(dm.OrdNo(), allowed);
        const struct
        {
            QTableView* Grid;
            bool On;
        } grids[] = {{DiaG, allowed.Dias}, {JobG, allowed.Jobs}, {StfG, allowed.Stfs}};
        for (const auto& x : grids) {
            if (!x.On)
                continue;
            x.Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
            for (QAction* a : x.Grid->actions())
                a->setEnabled(menuStates.value(a, true));
        }
        // The lines written are stored with the course, so OK stays for them (and Cancel, where
        // the window shows it, to leave them).
        if (allowed.Any()) {
            OKBtn->setEnabled(true);
            CancelBtn->setEnabled(true);
        }
    }
    if (HasUserFunction(CourseWindowRight::StfsInLocked)) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 StfAddBtn, StfUpdBtn, StfDelBtn, StfsPage, NormsAllBtn, WriteAllBtn, WriteBtn,
                 GiveWriteBtn, OsfDateBtn, OsfDocCB, OsfCabCB, OsfPlaCB, OsfDocBtn, OsfWarBtn})
            w->setEnabled(true);
        for (const char* a : {"StfInsItem", "StfUpdItem", "StfDelItem", "StfSelAllItem"})
            Action(QLatin1String(a))->setEnabled(true);
    }
}

bool TOrdWindowForm::LinesEditable(TOrdLineKind kind) const
{
    return !LinesLocked() || Dm().PaidLinesAllowed().Allows(kind);
}

bool TOrdWindowForm::KeepEnabledWhenLocked(QWidget* w) const
{
    return FParams.LockedEnabled.contains(w->objectName());
}

void TOrdWindowForm::Lock(const QString& restriction)
{
    FLocked = true;
    if (!restriction.isEmpty())
        ShowWarning(L("Ограничение доступа: ") + restriction);
    // The panels, tabs, splitters and list grids stay for viewing; the commands and fields go.
    for (QWidget* w : findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
             qobject_cast<QComboBox*>(w) || w == CodeG) &&
            !KeepEnabledWhenLocked(w))
            w->setEnabled(false);
    TextM->setReadOnly(true);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::NoContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(false);
    }
    for (QAction* a : TextM->actions())
        a->setEnabled(a->objectName() == u"CopyItem" || a->objectName() == u"TextSelAllItem");
    if (Rich)
        Rich->SetReadOnly(true);
    Action(QStringLiteral("UnlockItem"))->setEnabled(HasUserFunction(CourseWindowRight::Unlock));
    OKBtn->setEnabled(false);
    // The close box stays: it stores an existing course (or discards under 100035).
}

void TOrdWindowForm::LockLines()
{
    FLinesLocked = true;
    // The line pages and their command pages lose their commands; the head, the text and OK stay,
    // and so do the lists' following, moving, printing and export.
    const QList<QWidget*> viewing = {DiaPrintBtn, DiaPrevBtn,  DiaNextBtn,  JobPrevBtn,
                                     JobNextBtn,  JobsByDiaCB, StfsByJobCB, ExcelBtn};
    // The diagnoses' panel may stand on a page of its own (the call card).
    for (QWidget* page : {DiaG->parentWidget(), DiaJobTS, StfTS, JobsPage, StfsPage})
        for (QWidget* w : page->findChildren<QWidget*>())
            if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                 qobject_cast<QComboBox*>(w) || w == CodeG) &&
                !viewing.contains(w))
                w->setEnabled(false);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::NoContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(false);
    }
}

void TOrdWindowForm::UnlockItemClick()
{
    if (!HasUserFunction(CourseWindowRight::Unlock) || HasUserFunction(CourseWindowRight::ReadOnly))
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_PAID"), QVariant());
    PaidE->clear();
    FLocked = false;
    FLinesLocked = false;
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(true);
    TextM->setReadOnly(false);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(true);
    }
    for (QAction* a : TextM->actions())
        a->setEnabled(true);
    if (Rich)
        Rich->SetReadOnly(false);
    ApplyCommandStates();
    CheckBtn->setEnabled(true);
    Modified();
}

// --- OK, Cancel, closing
// ------------------------------------------------------------------------------

bool TOrdWindowForm::Validate()
{
    TOrdsDM& dm = Dm();
    if (DocE[0]->text().isEmpty() || TrfCB->currentIndex() < 0 || CurCB->currentIndex() < 0 ||
        PmtCB->currentIndex() < 0 || dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0) {
        ShowWarning(L("Введите все обязательные (подчеркнутые) поля. Для отказа от ввода нажмите "
                      "\"Отмена\""));
        return false;
    }
    // A coefficient typed out of range is never stored; the course is not left with the old one
    // silently.
    return !KoRefused();
}

void TOrdWindowForm::AfterOk()
{
    TOrdsDM& dm = Dm();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag == 1) {
        dm.LogOrderChange(QStringLiteral("I"));
    } else {
        dm.NewOrdText = ChangeLogText(dm.Totals.TotalPrice, dm.Totals.TotalPay);
        dm.LogOrderChange(QStringLiteral("U"));
    }
}

void TOrdWindowForm::reject()
{
    // Escape: as Cancel for a new course; an existing course leaves through the close box rule.
    if (Tag == 1) {
        FClosedByButton = true;
        CancelBtnClick();
        return;
    }
    close();
}

void TOrdWindowForm::closeEvent(QCloseEvent* event)
{
    if (FClosedByButton || result() != 0) {
        event->accept();
        return;
    }
    if (Tag == 1 || FParams.CloseBoxCancels || HasUserFunction(CourseWindowRight::ReadOnly)) {
        const int r = Tag == 1 || FParams.CloseBoxCancels ? CancelModalResult(Changed()) : 2;
        if (r == 0) {
            event->ignore();
            return;
        }
        FClosedByButton = true;
        done(r);
        event->accept();
        return;
    }
    // An existing course closed with the close box is stored, with its "U" row.
    FClosedByButton = true;
    Binder().Store();
    if (!Binder().CheckTextWidths()) {
        FClosedByButton = false;
        event->ignore();
        return;
    }
    AfterOk();
    done(1);
    event->accept();
}

void TOrdWindowForm::done(int result)
{
    if (result == 0)
        return;
    FClosedByButton = true;
    if (FDiasSel)
        FDiasSel->close();
    // What this window allowed in its paid course ends with it.
    Dm().AllowPaidLines(0, {});
    if (Tag == 1 && result != 1)
        DiscardNewCourse();
    QDialog::done(result);
}

void TOrdWindowForm::DiscardNewCourse()
{
    TOrdsDM& dm = Dm();
    const double ordNo = dm.OrdNo() != 0 ? dm.OrdNo() : FOpen.PresetKey;
    if (ordNo == 0)
        return;
    try {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        TQuery work(dm.Database());
        CascadeDelete(work,
                      {QStringLiteral("ORDDIA"), QStringLiteral("ORDJOB"), QStringLiteral("ORDSTF"),
                       QStringLiteral("NOTES"), QStringLiteral("ORDEST"), QStringLiteral("ORDPAS"),
                       QStringLiteral("ORDERS")},
                      {QStringLiteral("ODI_ORD_NO"), QStringLiteral("OJB_ORD_NO"),
                       QStringLiteral("OSF_ORD_NO"), QStringLiteral("NOTE_ORD_NO"),
                       QStringLiteral("ORE_ORD_NO"), QStringLiteral("OPA_ORD_NO"), OrdNoF},
                      ordNo, dm.Database());
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

// --- head
// --------------------------------------------------------------------------------------------

void TOrdWindowForm::ApplyDoc(int which, double perNo)
{
    if (perNo == 0)
        return; // cancelled: the column and the name stay
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QLatin1String(DocField[which - 1]), perNo);
    DocE[which - 1]->setText(PersonName(perNo));
    double* line[4] = {&dm.LineDoc1No, &dm.LineDoc2No, &dm.LineDoc3No, &dm.LineDoc4No};
    *line[which - 1] = perNo;
    Modified();
    if (which != 1)
        return;
    const QString osfOption = OptionText("OPT_GET_OSF_DOC");
    if ((osfOption.isEmpty() || osfOption == u"0") && !HasUserFunction(CourseWindowRight::NoOsfDoc))
        SetWriteOffDoc(perNo);
    const double div = GetPersonDivNo(perNo);
    dm.SetOrdValue(QStringLiteral("ORD_DIV_NO"), Key(div));
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", div));
    SetWriteOffStore(div);
}

void TOrdWindowForm::Doc1BtnClick()
{
    QLineEdit probe;
    ApplyDoc(1, LibDM() ? LibDM()->SelectDoc(&probe) : 0);
}

void TOrdWindowForm::DocBtnClick(int which)
{
    QLineEdit probe;
    ApplyDoc(which, LibDM() ? LibDM()->SelectDoc(&probe) : 0);
}

void TOrdWindowForm::ApplyOrg(double orgNo)
{
    if (orgNo == 0)
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_ORG_NO"), orgNo);
    OrgE->setText(Name("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No", orgNo));
    Modified();
}

void TOrdWindowForm::OrgSelBtnClick()
{
    QLineEdit probe;
    ApplyOrg(LibDM() ? LibDM()->SelectOrg(&probe) : 0);
}

void TOrdWindowForm::ApplyDivision(double divNo)
{
    if (divNo == 0)
        return;
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QStringLiteral("ORD_DIV_NO"), divNo);
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", divNo));
    SetWriteOffStore(divNo);
    // Every material line of the course moves to the new store and loses its batch, also the
    // lines the list does not show.
    const int moved =
        ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :DivNo, OSF_PAR_NO "
                                   "= 0 where OSF_ORD_NO = :OrdNo"),
                    {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("OrdNo"), dm.OrdNo()}});
    if (moved > 0)
        RefreshStfs();
    Modified();
}

void TOrdWindowForm::DivSelBtnClick()
{
    TOrdsDM& dm = Dm();
    const int lines =
        SelectInt(QStringLiteral("select count(*) from ORDSTF where OSF_ORD_NO = :No"),
                  {{QStringLiteral("No"), dm.OrdNo()}});
    if (lines > 0 &&
        !AskYesNo(L("При изменении подразделения (склада) ВСЕ уже внесенные в счет материалы "
                    "будут прикреплены к другому складу. Продолжить операцию?")))
        return;
    QLineEdit probe;
    int ok = 0;
    const double div = PickDivision(&probe, ok);
    if (ok)
        ApplyDivision(div);
}

void TOrdWindowForm::ApplyCabinet(double cabNo)
{
    if (cabNo == 0)
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_CAB_NO"), cabNo);
    CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No", cabNo));
    OsfCabCB->setChecked(true);
    WriteOffCab = cabNo;
    OsfCabE->setText(CabE->text());
    Modified();
}

void TOrdWindowForm::CabSelBtnClick()
{
    QLineEdit name, code;
    ApplyCabinet(PickCabinet(&name, &code));
}

void TOrdWindowForm::SetStartDate(const QDateTime& start)
{
    if (!start.isValid())
        return;
    QDateTime s = start;
    if (Tag != 1 && HasUserFunction(CourseWindowRight::NoBackdatedEdit) &&
        s.date() < ServerNow().date()) {
        s = ServerNow();
        ShowWarning(L("Ограничение доступа: Запрет исправлять счета задним числом (#100066)."));
    }
    Dm().SetOrdValue(QStringLiteral("ORD_STRT"), s);
    StrtE->setText(s.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    Modified();
}

void TOrdWindowForm::StrtBtnClick()
{
    QLineEdit probe;
    const QDateTime cur = Dm().UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    probe.setText((cur.isValid() ? cur : ServerNow()).toString(QStringLiteral("dd.MM.yyyy")));
    if (PickEditDate(&probe))
        SetStartDate(QDateTime(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")),
                               cur.isValid() ? cur.time() : QTime(0, 0)));
}

void TOrdWindowForm::FiniBtnClick()
{
    QLineEdit probe;
    probe.setText(FiniE->text());
    if (!PickEditDate(&probe))
        return;
    const QDate d = QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy"));
    Dm().SetOrdValue(QStringLiteral("ORD_FINI"), QDateTime(d, QTime(0, 0)));
    FiniE->setText(probe.text());
    Modified();
}

void TOrdWindowForm::PaidBtnClick()
{
    const QDateTime now = ServerNow();
    Dm().SetOrdValue(QStringLiteral("ORD_PAID"), now);
    PaidE->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
    Modified();
}

void TOrdWindowForm::TariffChosen(double trfNo)
{
    TOrdsDM& dm = Dm();
    double trf = trfNo;
    dm.ChgOrdTrf(trf);
    dm.RecalcStfPrices();
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::CurrencyChosen(double curNo)
{
    TOrdsDM& dm = Dm();
    const double before = FCurNo;
    const double trfBefore = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.SetOrdValue(QStringLiteral("ORD_CRN_NO"), curNo);
    double trf = trfBefore;
    const bool priced = dm.ChgOrdTrf(trf);
    dm.RecalcStfPrices();
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    if (priced && trf == trfBefore) {
        FCurNo = curNo;
        Modified();
    } else {
        // The repricing failed and restored the tariff: the currency goes back too.
        dm.SetOrdValue(QStringLiteral("ORD_CRN_NO"), Key(before));
        double back = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
        dm.ChgOrdTrf(back);
        SelectCombo(CurCB, before);
    }
    AfterJobsChanged();
}

void TOrdWindowForm::PmtChosen()
{
    Dm().SetOrdValue(QStringLiteral("ORD_PMT_NO"), PmtCB->currentData());
    Modified();
}

void TOrdWindowForm::SetDoneDate(const QDate& date)
{
    if (!date.isValid())
        return;
    QDate d = date;
    if (Tag != 1 && HasUserFunction(CourseWindowRight::NoBackdatedEdit) && d < ServerNow().date()) {
        d = ServerNow().date();
        ShowWarning(L("Ограничение доступа: Запрет исправлять счета задним числом (#100066)."));
    }
    DoneDateE->setText(d.toString(QStringLiteral("dd.MM.yyyy")));
    Dm().LineDate = d;
}

void TOrdWindowForm::SetWriteOffDate(const QDate& date)
{
    if (!date.isValid())
        return;
    OsfDateE->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    Dm().LineDate = date;
}

void TOrdWindowForm::SetWriteOffDoc(double perNo)
{
    TOrdsDM& dm = Dm();
    WriteOffDoc = perNo;
    OsfDocE->setText(PersonName(perNo));
    if (dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) == 0 && perNo != 0) {
        const QDateTime start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
        const double cab = LibDM() ? LibDM()->GetDocCab(perNo, start.date()) : 0;
        if (cab != 0) {
            dm.SetOrdValue(QStringLiteral("ORD_CAB_NO"), cab);
            CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No", cab));
            WriteOffCab = cab;
            OsfCabE->setText(CabE->text());
        }
    }
    if (WriteOffCab == 0) {
        WriteOffCab = dm.OrdNumber(QStringLiteral("ORD_CAB_NO"));
        OsfCabE->setText(CabE->text());
    }
}

void TOrdWindowForm::OsfDocBtnClick()
{
    QLineEdit probe;
    const double per = LibDM() ? LibDM()->SelectDoc(&probe) : 0;
    if (per == 0)
        return;
    OsfDocCB->setChecked(true);
    SetWriteOffDoc(per);
}

void TOrdWindowForm::SetWriteOffStore(double divNo)
{
    WriteOffStore = divNo;
    OsfWarE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", divNo));
}

void TOrdWindowForm::OsfWarBtnClick()
{
    QLineEdit probe;
    int ok = 0;
    const double div = PickDivision(&probe, ok);
    if (ok)
        SetWriteOffStore(div);
}

// --- lists ---------------------------------------------------------------------------------------

void TOrdWindowForm::ShowTotals()
{
    TOrdsDM& dm = Dm();
    QLabel* const shown[4] = {TotalPrcAllL, TotalPayAllL, TotalPriceL, TotalPayL};
    for (int i = 0; i < 4; ++i)
        shown[i]->setText(Money(dm.OrdNumber(QLatin1String(FParams.TotalFields[i]))));
    StfsPriceL->setText(Money(dm.OrdNumber(QStringLiteral("ORD_STFS_PRICE"))));
}

void TOrdWindowForm::RefreshDias()
{
    Dm().RefreshDias();
    if (Dm().JobsByDiaMode)
        SetJobsByDia(true);
}

void TOrdWindowForm::RefreshJobs()
{
    Dm().RefreshJobs();
    Dm().CalcJobsSum();
    if (Dm().StfsByJobMode)
        SetStfsByJob(true);
    ShowTotals();
}

void TOrdWindowForm::RefreshStfs()
{
    Dm().RefreshStfs();
    Dm().CalcStfsSum();
    FStfsStale = false;
    ShowTotals();
}

void TOrdWindowForm::RefreshNotes()
{
    FNotes->Close();
    FNotes->SetSql(QStringLiteral(
        "select N.*, D.PER_FULL_NAME from NOTES N left join PERSONS D on (N.NOTE_DOC_NO = "
        "D.PER_NO) where (N.NOTE_ORD_NO = :OrdNo) order by N.NOTE_DATE desc"));
    FNotes->SetParam(QStringLiteral("OrdNo"), Dm().OrdNo());
    try {
        FNotes->Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    FNotesStale = false;
}

void TOrdWindowForm::SetJobsByDia(bool on)
{
    TOrdsDM& dm = Dm();
    dm.JobsByDiaMode = on;
    JobsByDiaCB->setChecked(on);
    TQuery& dias = dm.TabDiaQuery();
    const QString onText =
        FParams.JobsByDiaOn.isEmpty() ? GetMes(660) + QStringLiteral("%1 %2") : FParams.JobsByDiaOn;
    const QString offText = FParams.JobsByDiaOff.isEmpty() ? GetMes(659) : FParams.JobsByDiaOff;
    if (on && dias.Active() && !dias.IsEmpty())
        JobsByDiaCB->setText(onText.arg(dias.FieldByName(QStringLiteral("DIA_CODE")).AsString(),
                                        dias.FieldByName(QStringLiteral("DIA_TEXT")).AsString()));
    else
        JobsByDiaCB->setText(on ? onText.arg(QString(), QString()).trimmed() : offText);
    const bool enable = on && !LinesLocked();
    StdBtn->setEnabled(enable);
    Action(QStringLiteral("JobStdItem"))->setEnabled(enable);
    if (FParams.CodeEntryByDia)
        for (QWidget* w :
             std::initializer_list<QWidget*>{CodeG, CodeInsBtn, CodeAddRowBtn, CodeDelRowBtn})
            w->setEnabled(enable);
    dm.RefreshJobs();
    dm.CalcJobsSum();
    if (dm.StfsByJobMode)
        SetStfsByJob(true);
    ShowTotals();
}

void TOrdWindowForm::SetStfsByJob(bool on)
{
    TOrdsDM& dm = Dm();
    dm.StfsByJobMode = on;
    StfsByJobCB->setChecked(on);
    TQuery& jobs = dm.TabJobQuery();
    const QString onText =
        FParams.StfsByJobOn.isEmpty() ? GetMes(662) + QStringLiteral("%1 %2") : FParams.StfsByJobOn;
    const QString offText = FParams.StfsByJobOff.isEmpty() ? GetMes(661) : FParams.StfsByJobOff;
    if (on && jobs.Active() && !jobs.IsEmpty())
        StfsByJobCB->setText(onText.arg(jobs.FieldByName(QStringLiteral("JOB_DENOTE")).AsString(),
                                        jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString()));
    else
        StfsByJobCB->setText(on ? onText.arg(QString(), QString()).trimmed() : offText);
    NormsOneBtn->setEnabled(on &&
                            (!LinesLocked() || HasUserFunction(CourseWindowRight::StfsInLocked)));
    // With no current service line the list is empty.
    if (on && (!jobs.Active() || jobs.IsEmpty())) {
        TQuery& stfs = dm.TabStfQuery();
        const TOrdSql sql = StfListSql(dm.OrdNo(), -1, dm.StfOrder);
        stfs.Close();
        stfs.ClearParams();
        stfs.SetSql(sql.Text);
        for (auto it = sql.Params.cbegin(); it != sql.Params.cend(); ++it)
            stfs.SetParam(it.key(), it.value());
        stfs.Open();
        dm.CalcStfsSum();
        FStfsStale = false;
        ShowTotals();
        return;
    }
    RefreshStfs();
}

void TOrdWindowForm::MoveDia(int step)
{
    TQuery& q = Dm().TabDiaQuery();
    if (!q.Active() || q.IsEmpty())
        return;
    step > 0 ? q.Next() : q.Prior();
    SetJobsByDia(true);
}

void TOrdWindowForm::MoveJob(int step)
{
    TQuery& q = Dm().TabJobQuery();
    if (!q.Active() || q.IsEmpty())
        return;
    step > 0 ? q.Next() : q.Prior();
    SetStfsByJob(true);
}

void TOrdWindowForm::LeftTabChanged(int index)
{
    QWidget* tab = LeftPC->widget(index);
    if (tab == DiaJobTS)
        RightPC->setCurrentWidget(JobsPage);
    else if (tab == StfTS) {
        RightPC->setCurrentWidget(StfsPage);
        if (FStfsStale)
            RefreshStfs();
    } else if (tab == TextTS)
        RightPC->setCurrentWidget(TextPage);
    else if (tab == NoteTS && FNotesStale)
        RefreshNotes();
}

void TOrdWindowForm::AfterJobsChanged()
{
    RefreshJobs();
    FStfsStale = true;
    if (LeftPC->currentWidget() == StfTS || Dm().StfsByJobMode)
        RefreshStfs();
    else
        Dm().CalcStfsSum();
    ShowTotals();
}

void TOrdWindowForm::AfterStfsChanged()
{
    RefreshStfs();
    ShowTotals();
    Modified();
}

QList<double> TOrdWindowForm::SelectedKeys(QTableView* grid, TQuery& list, const QString& keyField)
{
    QList<double> keys;
    if (!list.Active() || list.IsEmpty())
        return keys;
    // Read in place: moving the list would move the grid's selection too.
    const int column = list.FindFieldIndex(keyField);
    for (int row : SelectedRowsInOrder(grid))
        keys << list.Value(row, column).toDouble();
    return keys;
}

QDate TOrdWindowForm::LineDate() const
{
    const QDate d = QDate::fromString(DoneDateE->text(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : Dm().LineDate;
}

double TOrdWindowForm::KoValue(bool* ok) const
{
    const std::optional<double> v = TextToFloat(KoE->text());
    *ok = v.has_value() && PaymentFactorInRange(*v);
    return v.value_or(0);
}

bool TOrdWindowForm::KoRefused()
{
    bool ok = false;
    KoValue(&ok);
    if (ok)
        return false;
    if (TextToFloat(KoE->text()))
        ShowError(PaymentFactorRangeText(KoE->text().trimmed()));
    else
        ShowError(L("\"") + KoE->text() + L("\" не является числом."));
    KoE->setFocus();
    return true;
}

// --- diagnosis lines
// ------------------------------------------------------------------------------

void TOrdWindowForm::InsDiaClick()
{
    if (Dm().InsOdi()) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::UpdDiaClick()
{
    TOrdsDM& dm = Dm();
    const bool stored = dm.TabDiaQuery().IsEmpty() ? dm.InsOdi() : dm.UpdOdi();
    if (stored) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::DelDiaClick()
{
    TOrdsDM& dm = Dm();
    TQuery& q = dm.TabDiaQuery();
    if (!dm.CanWriteLines(TOrdLineKind::Dias))
        return;
    QList<double> keys = SelectedKeys(DiaG, q, QStringLiteral("ODI_NO"));
    if (keys.isEmpty()) {
        ShowMessage(GetMes(FParams.DiaNoneMessage));
        return;
    }
    if (Dialogs().Question(GetMes(FParams.DiaDeleteMessage), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
    for (double k : keys) {
        if (q.Locate(QStringLiteral("ODI_NO"), k))
            dm.LogOdi(QStringLiteral("D"));
        ExecSqlText(QStringLiteral("delete from ORDDIA where ODI_NO = :No"),
                    {{QStringLiteral("No"), k}});
    }
    tx.Commit();
    RefreshDias();
    Modified();
}

void TOrdWindowForm::DelDiaJobsClick()
{
    if (Dm().DelOdi()) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::AddDiasClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Dias))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0) {
        ShowWarning(L("Сначала заполните поле \"Специалист 1\". Чтобы поле \"Специалист 1\" "
                      "заполнялось автоматически в новом счете, используйте кнопку \"Создать "
                      "счет\" на закладке \"Контакты\" карты клиента."));
        return;
    }
    if (FDiasSel) {
        FDiasSel->raise();
        return;
    }
    auto* sel = new TDiasSelForm(*dm.Database(), this);
    TDiaCourse course;
    course.OrdNo = qint64(dm.OrdNo());
    course.PatNo = qint64(dm.OrdNumber(QStringLiteral("ORD_PAT_NO")));
    course.DocNo = qint64(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")));
    course.Start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    sel->SetCourse(course, [this](qint64) {
        RefreshDias();
        Modified();
    });
    FDiasSel = sel;
    Modified();
    ShowInsideScreen(sel);
}

void TOrdWindowForm::PrintDiasClick()
{
    if (!DiaListPrint()) {
        ShowMessage(L("Печать списка диагнозов в этой версии недоступна."));
        return;
    }
    DiaListPrint()(Dm().OrdNumber(QStringLiteral("ORD_PAT_NO")), Dm().OrdNo());
}

// --- service lines
// ------------------------------------------------------------------------------------

bool TOrdWindowForm::AddByCodesClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return false;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(!FParams.CodeNoTariffText.isEmpty()
                        ? FParams.CodeNoTariffText
                        : L("Для вставки группы услуг укажите тариф оплаты. Чтобы тариф оплаты "
                            "вставлялся автоматически в счет, проверьте, указан ли он в карте "
                            "Клиента."));
        return false;
    }
    if (KoRefused())
        return false;
    bool koOk = false;
    const double ko = KoValue(&koOk);
    int added = 0;
    for (int r = 0; r < CodeG->rowCount(); ++r) {
        QTableWidgetItem* codeItem = CodeG->item(r, 0);
        QTableWidgetItem* qntItem = CodeG->item(r, 1);
        const QString code = codeItem ? codeItem->text().trimmed() : QString();
        if (code.isEmpty())
            continue;
        double job = 0;
        QString name;
        LibDM()->GetJobNoByCode(code, job, name);
        if (codeItem)
            codeItem->setToolTip(name);
        const double qnt = qntItem ? TextToFloat(qntItem->text()).value_or(0) : 0;
        if (job != 0 && qnt != 0 && dm.InsOjbLine(job, qnt, ko, LineDate()) != 0)
            ++added;
    }
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
    AfterJobsChanged();
    if (added > 0)
        Modified();
    return added > 0;
}

void TOrdWindowForm::AddJobRows(const QList<TServiceSetRow>& rows, bool stamp)
{
    TOrdsDM& dm = Dm();
    if (KoRefused())
        return;
    bool koOk = false;
    const double ko = KoValue(&koOk);
    bool any = false;
    for (const TServiceSetRow& row : rows) {
        if (row.JobNo == 0 || row.Quantity == 0)
            continue;
        const double ojb = dm.InsOjbLine(row.JobNo, row.Quantity, ko, LineDate());
        if (ojb == 0)
            continue;
        any = true;
        if (stamp)
            StampJobStfs(WriteOffDoc, ojb);
    }
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
    AfterJobsChanged();
    RefreshStfs();
    if (any)
        Modified();
}

void TOrdWindowForm::AddJobsSetClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты. Чтобы тариф заполнялся автоматически в новом "
                      "счете, он должен быть указан в карте клиента."));
        return;
    }
    if (dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0) {
        ShowWarning(L("Сначала заполните поле \"Специалист 1\" и, если нужно, других "
                      "специалистов. Чтобы поле \"Специалист 1\" заполнялось автоматически в "
                      "новом счете, используйте кнопку \"Создать счет\" на закладке \"Контакты\" "
                      "карты клиента."));
        return;
    }
    TServiceSetRequest req;
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    if (dm.TabDiaQuery().Active() && !dm.TabDiaQuery().IsEmpty())
        req.DiagnosisNo = dm.TabDiaQuery().FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    QList<TServiceSetRow> rows;
    if (PickServiceSet(req, rows))
        AddJobRows(rows, true);
}

void TOrdWindowForm::AddJobsByProgrammeClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs) || dm.OrdNumber(QStringLiteral("ORD_ENC_NO")) == 0)
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Для вставки группы услуг укажите тариф оплаты. Чтобы тариф оплаты "
                      "вставлялся автоматически в счет, проверьте, указан ли он в карте Клиента."));
        return;
    }
    if (!ProgrammePicker()) {
        ShowMessage(L("Окно \"Выбор услуг и товаров по программам обслуживания\" в этой версии "
                      "недоступно."));
        return;
    }
    TProgrammeServicesRequest req;
    req.EncNo = dm.OrdNumber(QStringLiteral("ORD_ENC_NO"));
    req.PerNo = dm.OrdNumber(QStringLiteral("ORD_PAT_NO"));
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    if (dm.TabDiaQuery().Active() && !dm.TabDiaQuery().IsEmpty())
        req.DiagnosisNo = dm.TabDiaQuery().FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    QList<TServiceSetRow> rows;
    if (ProgrammePicker()(req, rows))
        AddJobRows(rows, false);
}

void TOrdWindowForm::AddJobsByStandardClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(FParams.NoTariffText.isEmpty() ? GetMes(663) : FParams.NoTariffText);
        return;
    }
    TQuery& dias = dm.TabDiaQuery();
    if (!JobsByDiaCB->isChecked() || !dias.Active() || dias.IsEmpty())
        return;
    if (!FParams.StandardQuestion.isEmpty() &&
        !AskYesNo(
            FParams.StandardQuestion.arg(dias.FieldByName(QStringLiteral("DIA_TEXT")).AsString())))
        return;
    dm.InsDiaJobs(dias.FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat(), dm.OrdNo(),
                  dm.OrdNumber(QStringLiteral("ORD_PAT_NO")),
                  dias.FieldByName(QStringLiteral("ODI_NO")).AsFloat(),
                  dias.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat());
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::StampJobStfs(double doc, double ojbNo)
{
    if (FParams.Stamp == TOrdWindowParams::TStamp::None ||
        !HasUserFunction(CourseWindowRight::AutoStamp))
        return;
    TOrdsDM& dm = Dm();
    const bool fromCourse = FParams.Stamp == TOrdWindowParams::TStamp::Course;
    const double store = fromCourse ? dm.OrdNumber(QStringLiteral("ORD_DIV_NO")) : WriteOffStore;
    const double cab = fromCourse ? dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) : WriteOffCab;
    dm.DoneOjbOsfs(OsfDocCB->isChecked(), OsfCabCB->isChecked(), OsfDateLine(),
                   dm.OrdNumber(QStringLiteral("ORD_PMT_NO")), OsfPlaE->text(), store, cab, doc,
                   OsfPlaCB->isChecked(), ojbNo);
}

void TOrdWindowForm::UpdJobClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    if (jobs.Active() && !jobs.IsEmpty() && dm.UpdOjb())
        Modified();
    if (jobs.Active() && !jobs.IsEmpty())
        StampJobStfs(jobs.FieldByName(QStringLiteral("OJB_DOC_NO")).AsFloat(),
                     jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat());
    AfterJobsChanged();
    RefreshStfs();
}

void TOrdWindowForm::DelJobsClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    QList<double> keys;
    const bool asked = ForEachSelectedRow(
        jobs, JobG, QStringLiteral("OJB_NO"),
        FParams.JobsDeleteQuestion.isEmpty()
            ? L("Удалить выделенные услуги и связанные с ними материалы ?")
            : FParams.JobsDeleteQuestion,
        [&](const TField&) {
            if (jobs.FieldByName(QStringLiteral("OJB_CHECK")).AsInteger() != 0) {
                const QString refusal =
                    FParams.JobVerifiedRefusal.isEmpty()
                        ? L("Услуга <%1/%2> имеет признак верификации и ее удаление невозможно. "
                            "Если Вы все же хотите удалить эту запись, то сначала снимите признак "
                            "верификации.")
                        : FParams.JobVerifiedRefusal;
                ShowWarning(refusal.arg(jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                                        jobs.FieldByName(QStringLiteral("JOB_DENOTE")).AsString()));
                return;
            }
            keys << jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat();
        });
    // Their material lines go with them.
    if (!asked || !dm.CanDeleteLines(TOrdLineKind::Jobs, keys))
        return;
    {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        TQuery work(dm.Database());
        for (double k : keys) {
            // The "D" row goes with the delete it records.
            if (jobs.Locate(QStringLiteral("OJB_NO"), k))
                dm.LogOjb(QStringLiteral("D"));
            CascadeDelete(work, {QStringLiteral("ORDSTF"), QStringLiteral("ORDJOB")},
                          {QStringLiteral("OSF_OJB_NO"), QStringLiteral("OJB_NO")}, k,
                          dm.Database());
        }
        tx.Commit();
    }
    JobG->clearSelection();
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::DoneJobsClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs) || HasUserFunction(CourseWindowRight::NoDone))
        return;
    TQuery& jobs = dm.TabJobQuery();
    if (!jobs.Active() || jobs.IsEmpty())
        return;
    // The selected lines; with none selected nothing changes.
    const QList<double> keys = SelectedKeys(JobG, jobs, QStringLiteral("OJB_NO"));
    if (keys.isEmpty())
        return;
    {
        TTransactionScope tx(dm.Database());
        for (double k : keys)
            dm.DoneOjb(LineDate(), k);
        tx.Commit();
    }
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::DoneAllJobsClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (Dialogs().Question(
            FParams.JobsDoneAllQuestion.isEmpty() ? L("Отметить выполнение ВСЕХ услуг?")
                                                  : FParams.JobsDoneAllQuestion,
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    dm.DoneAllOjbs(LineDate());
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::RefreshPricesClick()
{
    if (!IsAdmin)
        return;
    if (!AskYesNo(L("Вы хотите обновить все цены в этом счете, взяв их текущие значения из "
                    "справочника?")))
        return;
    double trf = Dm().OrdNumber(QStringLiteral("ORD_TRF_NO"));
    Dm().ChgOrdTrf(trf);
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::ExportJobsTextClick()
{
    ExportGridTextAsk(JobG, FParams.JobsExportTitle.isEmpty() ? L("СПИСОК УСЛУГ ПО СЧЕТУ")
                                                              : FParams.JobsExportTitle);
}

void TOrdWindowForm::ExportJobsExcelClick()
{
    // The services into the invoice's template workbook, from its row 15.
    const QString templateName = L("Счет Excel.xls");
    if (ExcelTemplatePath(templateName).isEmpty()) {
        ShowWarning(L("Не найден шаблон \"") + templateName + L("\" в папке шаблонов ") +
                    (PreDM() ? PreDM()->TemplatesDir : QString()) +
                    L(". Экспорт в MS Excel не выполнен."));
        return;
    }
    ExportGridToExcel(*JobG, templateName, 15, PreDM() ? PreDM()->DocsDir : QString());
}

// --- material lines
// -------------------------------------------------------------------------------

QDate TOrdWindowForm::OsfDateLine() const
{
    const QDate d = QDate::fromString(OsfDateE->text(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : Dm().LineDate;
}

void TOrdWindowForm::InsStfClick()
{
    TOrdsDM& dm = Dm();
    // The line editor takes the write-off store and specialist; the hand-over ends with it.
    dm.NewOsfWarNo = FParams.NewStfWithoutStore ? 0 : WriteOffStore;
    dm.NewOsfDocNo = WriteOffDoc;
    const bool stored = dm.InsOsf();
    dm.NewOsfWarNo = dm.NewOsfDocNo = 0;
    if (stored)
        AfterStfsChanged();
}

void TOrdWindowForm::UpdStfClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.TabStfQuery().Active() || dm.TabStfQuery().IsEmpty()) {
        if (!FParams.NoStfInsertOnEmptyEdit)
            InsStfClick();
        return;
    }
    if (dm.UpdOsf())
        AfterStfsChanged();
}

void TOrdWindowForm::ForSelectedStfs(const std::function<void()>& action)
{
    TOrdsDM& dm = Dm();
    TQuery& stfs = dm.TabStfQuery();
    if (!stfs.Active() || stfs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    QList<double> keys = SelectedKeys(StfG, stfs, QStringLiteral("OSF_NO"));
    // Without a selection the command acts on the current line.
    if (keys.isEmpty())
        keys << stfs.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
    for (double k : keys)
        if (stfs.Locate(QStringLiteral("OSF_NO"), k))
            action();
    tx.Commit();
}

void TOrdWindowForm::DelStfsClick()
{
    TOrdsDM& dm = Dm();
    TQuery& stfs = dm.TabStfQuery();
    if (!stfs.Active() || stfs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    if (Dialogs().Question(FParams.StfsDeleteQuestion.isEmpty() ? GetMes(FParams.StfsDeleteMessage)
                                                                : FParams.StfsDeleteQuestion,
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The selected lines; with none selected nothing is deleted.
    const QList<double> keys = SelectedKeys(StfG, stfs, QStringLiteral("OSF_NO"));
    if (keys.isEmpty())
        return;
    {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        for (double k : keys) {
            if (FParams.StfsDeleteLogged && stfs.Locate(QStringLiteral("OSF_NO"), k))
                dm.LogOsf(QStringLiteral("D"));
            ExecSqlText(QStringLiteral("delete from ORDSTF where OSF_NO = :No"),
                        {{QStringLiteral("No"), k}});
        }
        tx.Commit();
    }
    StfG->clearSelection();
    AfterStfsChanged();
}

void TOrdWindowForm::InsNormsOneClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    if (!StfsByJobCB->isChecked() || !jobs.Active() || jobs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    dm.InsJobStfs(dm.OrdNo(), dm.OrdNumber(QStringLiteral("ORD_PAT_NO")),
                  jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat(),
                  jobs.FieldByName(QStringLiteral("OJB_JOB_NO")).AsFloat(),
                  jobs.FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat());
    AfterStfsChanged();
}

void TOrdWindowForm::InsNormsAllClick()
{
    if (!Dm().CanWriteLines(TOrdLineKind::Stfs))
        return;
    Dm().InsJobAllStfs();
    AfterStfsChanged();
}

TOsfWriteOff TOrdWindowForm::WriteOffTarget() const
{
    TOsfWriteOff t;
    t.Date = OsfDateLine();
    t.PmtNo = Dm().OrdNumber(QStringLiteral("ORD_PMT_NO"));
    t.WarNo = WriteOffStore;
    t.CabNo = WriteOffCab;
    t.DocNo = WriteOffDoc;
    t.PlaNum = OsfPlaE->text();
    t.ToDoc = OsfDocCB->isChecked();
    t.ToCab = OsfCabCB->isChecked();
    t.ToPla = OsfPlaCB->isChecked();
    return t;
}

namespace {
void DoneOsfAt(TOrdsDM& dm, const TOsfWriteOff& t)
{
    dm.DoneOsf(t.ToDoc, t.ToCab, t.Date, t.PmtNo, t.PlaNum, t.WarNo, t.CabNo, t.DocNo, t.ToPla);
}
} // namespace

void TOrdWindowForm::WriteOffClick()
{
    TOrdsDM& dm = Dm();
    const TOsfWriteOff target = WriteOffTarget();
    ForSelectedStfs([&] { DoneOsfAt(dm, target); });
    AfterStfsChanged();
}

void TOrdWindowForm::WriteOffAllClick()
{
    SelectAllRows(Dm().TabStfQuery(), StfG);
    WriteOffClick();
}

void TOrdWindowForm::GiveAndWriteOffClick()
{
    TOrdsDM& dm = Dm();
    const TOsfWriteOff target = WriteOffTarget();
    const double store = FParams.GiveWriteFromCourseDivision
                             ? dm.OrdNumber(QStringLiteral("ORD_DIV_NO"))
                             : WriteOffStore;
    ForSelectedStfs([&] {
        dm.GiveOsf(store);
        DoneOsfAt(dm, target);
    });
    AfterStfsChanged();
}

// --- card entries
// ---------------------------------------------------------------------------------

void TOrdWindowForm::InsNoteClick()
{
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    if (!Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    // The new entry is the course's: its client and first specialist, of type "D", without an
    // organisation.
    TOrdsDM& dm = Dm();
    if (TUdiDM* udi = UdiDM()) {
        udi->NewPerNo = dm.OrdNumber(QStringLiteral("ORD_PAT_NO"));
        udi->NewOrgNo = 0;
        udi->NewOrdNo = dm.OrdNo();
        udi->NewDocNo = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
        udi->NewNoteType = QStringLiteral("D");
    }
    const bool stored = OpenRecordWindow(RecordForm::OrvNote, 0);
    if (TUdiDM* udi = UdiDM())
        udi->NewNoteType.clear();
    if (stored) {
        RefreshNotes();
        Modified();
    }
}

void TOrdWindowForm::UpdNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty())
        return;
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    if (OpenRecordWindow(RecordForm::OrvNote,
                         FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()))
        RefreshNotes();
}

void TOrdWindowForm::DelNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty() || !Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    if (!AskYesNo(L("Удалить запись в карте?")))
        return;
    ExecSqlText(QStringLiteral("delete from NOTES where NOTE_NO = :No"),
                {{QStringLiteral("No"), FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()}});
    RefreshNotes();
    Modified();
}

// --- rich text -----------------------------------------------------------------------------------

bool TOrdWindowForm::OpenTemplateFile(const QString& fileName)
{
    if (QFileInfo(fileName).suffix().toUpper() != u"RTF") {
        ShowWarning(L("Выбранный файл не является файлом формата RTF."));
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(L("Не удалось открыть файл ") + fileName + L(": ") + f.errorString());
        return false;
    }
    QString error;
    if (!RtfToDocument(f.readAll(), TextM->document(), &error)) {
        ShowError(error);
        return false;
    }
    Binder().SetChanged(true);
    Modified();
    FillTemplateClick();
    return true;
}

void TOrdWindowForm::OpenTemplateClick()
{
    const QString file =
        Dialogs().OpenFileName(L("Открыть"), UserTemplatesDir,
                               L("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"));
    if (!file.isEmpty())
        OpenTemplateFile(file);
}

void TOrdWindowForm::FillTemplateClick()
{
    if (!LibDM())
        return;
    LibDM()->FillRVTemplate(TextM, Dm().OrdNumber(QStringLiteral("ORD_PAT_NO")), Dm().OrdNo(), 0, 0,
                            0, 0, 0, 0);
    Modified();
}

void TOrdWindowForm::PreviewTextClick()
{
    PreviewRichEdit(TextM);
}

void TOrdWindowForm::PrintTextClick()
{
    PrintRichEdit(TextM, QString());
}

namespace {
// Each row of the list in its order, composed by `row`; the list returns to its row.
QString JoinRows(TQuery& q, const std::function<QString(TQuery&)>& row)
{
    QString text;
    if (!q.Active() || q.IsEmpty())
        return text;
    const int at = q.RecNo();
    for (q.First(); !q.Eof(); q.Next())
        text += row(q);
    q.SetRecNo(at);
    return text;
}
} // namespace

void TOrdWindowForm::InsertDiasText()
{
    TextM->insertPlainText(JoinRows(Dm().TabDiaQuery(), [](TQuery& q) {
        return u'<' + q.FieldByName(QStringLiteral("DIA_CODE")).AsString() + QStringLiteral("> ") +
               q.FieldByName(QStringLiteral("DIA_TEXT")).AsString() + u';';
    }));
}

void TOrdWindowForm::InsertJobsText()
{
    TextM->insertPlainText(JoinRows(Dm().TabJobQuery(), [](TQuery& q) {
        return u'<' + q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString() +
               QStringLiteral("> ") + q.FieldByName(QStringLiteral("JOB_NAME")).AsString() + u';';
    }));
}

void TOrdWindowForm::InsertStfsText()
{
    TextM->insertPlainText(JoinRows(Dm().TabStfQuery(), [](TQuery& q) {
        return q.FieldByName(QStringLiteral("STUFF_NAME")).AsString() + u';';
    }));
}

void TOrdWindowForm::AlignText(Qt::Alignment alignment)
{
    TextM->setAlignment(alignment);
}

void TOrdWindowForm::IndentText(int delta)
{
    QTextCursor c = TextM->textCursor();
    QTextBlockFormat f = c.blockFormat();
    f.setLeftMargin(qBound(0.0, f.leftMargin() + delta, 200.0));
    c.mergeBlockFormat(f);
    TextM->setTextCursor(c);
}

void TOrdWindowForm::ParagraphBackgroundClick()
{
    const auto answer = Dialogs().Question(L("Сделать фон выбранного параграфа прозрачным??\n(ДА - "
                                             "сделать прозрачным; Нет - выбрать цвет)"),
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                           QMessageBox::Cancel);
    QTextCursor c = TextM->textCursor();
    QTextBlockFormat f = c.blockFormat();
    if (answer == QMessageBox::Yes) {
        f.clearBackground();
    } else if (answer == QMessageBox::No) {
        const QColor start =
            f.background().style() == Qt::NoBrush ? QColor(Qt::white) : f.background().color();
        const QColor chosen = QColorDialog::getColor(start, this, L("Фон параграфа"));
        if (!chosen.isValid())
            return;
        f.setBackground(chosen);
    } else {
        return;
    }
    c.setBlockFormat(f);
    TextM->setTextCursor(c);
    Modified();
}

// --- the opener ----------------------------------------------------------------------------------

double& LastNewCourseNo()
{
    static double key = 0;
    return key;
}

TNewOrderValues NewOrderFromCardHandOver(int ordType)
{
    TNewOrderValues v;
    v.Type = ordType;
    v.Start = ServerNow();
    TCardCourseHandOver& card = CardCourseHandOver();
    if (card.Set) {
        v.PatNo = card.PerNo;
        if (card.Start.isValid())
            v.Start = card.Start;
        v.Doc1No = card.DocNo;
        v.VisNo = card.VisNo;
        v.CabNo = card.CabNo;
        v.TrfNo = card.TrfNo;
        v.PmtNo = card.PmtNo;
        v.EncNo = card.EncNo;
        card = TCardCourseHandOver(); // read once
    } else if (TUdiDM* udi = UdiDM()) {
        v.PatNo = udi->NewPerNo;
        v.OrgNo = udi->NewOrgNo;
        v.CntNo = udi->NewCntNo;
        v.CabNo = udi->NewCabNo;
        v.Doc1No = udi->NewDocNo;
        v.DivNo = udi->NewDivNo;
    }
    // The tariff and payment method of the client, else of the organisation, else the settings'.
    auto pick = [](const char* sql, double key, double& trf, double& pmt) {
        if (key == 0 || (trf != 0 && pmt != 0))
            return;
        TQuery q(&RequireMainDatabase());
        q.SetSql(QString::fromLatin1(sql));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        if (q.Eof())
            return;
        if (trf == 0)
            trf = q.Fields(0).AsFloat();
        if (pmt == 0)
            pmt = q.Fields(1).AsFloat();
    };
    pick("select PER_TRF_NO, PER_PMT_NO from PERSONS where PER_NO = :No", v.PatNo, v.TrfNo,
         v.PmtNo);
    pick("select ORG_TRF_NO, ORG_PMT_NO from ORGANIZATIONS where ORG_NO = :No", v.OrgNo, v.TrfNo,
         v.PmtNo);
    if (TPreDM* pre = PreDM()) {
        if (v.TrfNo == 0)
            v.TrfNo = pre->TrfNo;
        if (v.PmtNo == 0)
            v.PmtNo = pre->PmtNo;
        if (v.DivNo == 0)
            v.DivNo = pre->DivNo;
        v.CurNo = pre->CalcCurNo;
    }
    return v;
}

bool OpenCourseWindow(const std::function<std::unique_ptr<TEditorForm>()>& make, int ordType,
                      double ordNo)
{
    // Owned by the login's shared modules: a new login, which may open another database, takes
    // it away with them.
    TOrdsDM* dm = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    if (!dm)
        return false;
    TDatabase& db = *dm->Database();
    const double user = MainState().UserNo;
    TOrdOpenContext ctx;
    bool stored = false;
    if (ordNo == 0) {
        dm->NewOrd = NewOrderFromCardHandOver(ordType);
        // The key is drawn and locked before the protocol's transaction begins, so that other
        // workstations see the lock at once.
        ctx.PresetKey = double(db.NextSequenceValue(QStringLiteral("ORD_NO_SEQ")));
        TakeOrderLock(db, user, ctx.PresetKey);
        CourseOpenContext() = ctx;
        try {
            stored = InsertViaForm(dm->UdiQuery(), nullptr, QString(), OrdNoF, make, &db);
        } catch (...) {
            ReleaseOrderLock(db, user, ctx.PresetKey);
            CourseOpenContext() = TOrdOpenContext();
            throw;
        }
        ReleaseOrderLock(db, user, ctx.PresetKey);
        if (stored)
            LastNewCourseNo() = ctx.PresetKey;
    } else {
        ctx.LockRefused = !TakeOrderLock(db, user, ordNo);
        CourseOpenContext() = ctx;
        try {
            stored = UpdateViaFormKey(dm->UdiQuery(), nullptr, &db, OrdNoF, make, ordNo);
        } catch (...) {
            if (!ctx.LockRefused)
                ReleaseOrderLock(db, user, ordNo);
            CourseOpenContext() = TOrdOpenContext();
            throw;
        }
        if (!ctx.LockRefused)
            ReleaseOrderLock(db, user, ordNo);
    }
    CourseOpenContext() = TOrdOpenContext();
    return stored;
}
