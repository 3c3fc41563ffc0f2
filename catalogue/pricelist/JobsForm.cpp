#include "catalogue/pricelist/JobsForm.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/pricelist/JobForm.h"
#include "catalogue/pricelist/JobSals.h"
#include "catalogue/pricelist/JobsImport.h"
#include "catalogue/pricelist/JobsPrint.h"
#include "catalogue/pricelist/JobsSalary.h"
#include "catalogue/pricelist/JobsTools.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using CatalogueSql::Str;

constexpr int ReadOnlyRight = 100045;

// Paints a group row of `groups` in its division's colour (DIV_COLOR, when not 0) while `on`.
TCellColourDelegate* DivColourDelegate(TQuery* groups, std::function<bool()> on, QObject* parent)
{
    return new TCellColourDelegate(
        [groups, on = std::move(on)](const QModelIndex& index, const QStyleOptionViewItem&) {
            if (!on())
                return QColor();
            const int col = groups->FindFieldIndex(QStringLiteral("DIV_COLOR"));
            const qint64 colour = col >= 0 ? groups->Value(index.row(), col).toLongLong() : 0;
            return colour != 0 ? ColorRefToQColor(TColorRef(colour)) : QColor();
        },
        parent);
}

QTableView* MakeGrid(QWidget* parent, const char* name)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(false);
    return grid;
}

void ShowOnly(QTableView* grid, TQuery* query, const QList<std::pair<QString, QString>>& columns,
              TQueryModel* model, const QString& stretch)
{
    for (int i = 0; i < query->FieldCount(); ++i)
        grid->setColumnHidden(i, true);
    int visual = 0;
    for (const auto& [field, title] : columns) {
        const int index = query->FindFieldIndex(field);
        if (index < 0)
            continue;
        model->SetColumnTitle(field, title);
        grid->setColumnHidden(index, false);
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(index),
                                              visual++);
        grid->setColumnWidth(index, field == stretch ? 280 : 72);
    }
    // Keep the current cell on the first shown column, so the grid does not scroll sideways.
    const int first = query->FindFieldIndex(columns.value(0).first);
    if (first >= 0 && query->Active() && query->CurrentRow() >= 0)
        grid->setCurrentIndex(model->index(query->CurrentRow(), first));
    grid->horizontalScrollBar()->setValue(0);
}

void FillCombo(QComboBox* combo, const QString& sql, const QString& key, const QString& text,
               qint64 select)
{
    combo->clear();
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(text).AsString(), q.FieldByName(key).AsLargeInt());
    const int at = combo->findData(select);
    if (at >= 0)
        combo->setCurrentIndex(at);
}

// A list of a dictionary read again whenever the user opens it, so that rows added meanwhile in
// another window are offered; the chosen row stays chosen.
class TRereadCombo : public QComboBox
{
public:
    TRereadCombo(const QString& sql, const QString& key, const QString& text, QWidget* parent)
        : QComboBox(parent), FSql(sql), FKey(key), FText(text)
    {}
    void Reread(qint64 select) { FillCombo(this, FSql, FKey, FText, select); }
    void showPopup() override
    {
        try {
            Reread(currentData().toLongLong());
        } catch (const EDatabaseError& error) {
            ShowError(error.Message);
        }
        QComboBox::showPopup();
    }

private:
    QString FSql, FKey, FText;
};

// The cards of "Вид 2": one card per list row, as high as the page allows for the chosen number of
// cards, coloured by the kind of the row like the grid.
class TJobCardDelegate : public QStyledItemDelegate
{
public:
    explicit TJobCardDelegate(TJobsForm* form) : QStyledItemDelegate(form), FForm(form) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const QWidget* v = FForm->CardsView->viewport();
        return QSize(std::max(100, v->width() - 4),
                     std::max(36, v->height() / std::max(1, FForm->CardRows)));
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QStringList lines = FForm->CardLines(index.row());
        const int typeCol = FForm->TabQuery->FindFieldIndex(QStringLiteral("JOB_TYPE"));
        const QString kind =
            typeCol >= 0 ? FForm->TabQuery->Value(index.row(), typeCol).toString() : QString();
        p->save();
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        const bool grey =
            kind == JobKind::Header || kind == JobKind::Comment || kind == JobKind::Total;
        p->fillRect(r, option.state & QStyle::State_Selected
                           ? option.palette.highlight().color().lighter(160)
                           : (grey ? QColor(0xF4, 0xF4, 0xF4) : QColor(Qt::white)));
        p->setPen(QColor(Qt::gray));
        p->drawRect(r);
        if (kind != JobKind::Empty) {
            const QRect text = r.adjusted(6, 3, -6, -3);
            p->setPen(QColor(Qt::black));
            p->drawText(text, Qt::AlignLeft | Qt::AlignTop, lines.value(0));
            QFont f = option.font;
            f.setBold(true);
            p->setFont(f);
            if (kind == JobKind::Header)
                p->setPen(QColor(Qt::red));
            p->drawText(text.adjusted(0, option.fontMetrics.height() + 2, 0, 0),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.value(1));
        }
        p->restore();
    }

private:
    TJobsForm* FForm;
};

} // namespace

// --- navigation ----------------------------------------------------------------------------------

void TJobsNav::Enter(qint64 group, const QString& name)
{
    Parent = Level;
    Level = group;
    Path << name;
}

void TJobsNav::Up(qint64 upParent)
{
    Level = Parent;
    Parent = upParent;
    if (!Path.isEmpty())
        Path.removeLast();
}

QString TJobsNav::PathText(const QString& currentName, const QString& divisionName) const
{
    QString text = divisionName.isEmpty()
                       ? QStringLiteral(" > ")
                       : QStringLiteral(" ") + divisionName + QStringLiteral(" > ");
    for (const QString& name : Path)
        text += name + QStringLiteral(" > ");
    return text + (currentName.isEmpty() ? QStringLiteral("..") : currentName);
}

// --- item rows -----------------------------------------------------------------------------------

QVariant TJobsModel::data(const QModelIndex& index, int role) const
{
    const TQuery* q = Query();
    if (!q || !index.isValid())
        return TQueryModel::data(index, role);
    const int typeCol = q->FindFieldIndex(QStringLiteral("JOB_TYPE"));
    const QString kind = typeCol >= 0 ? q->Value(index.row(), typeCol).toString() : QString();
    const QString field = q->FieldName(index.column());
    const bool codeOrName =
        field == QLatin1String("JOB_DENOTE") || field == QLatin1String("JOB_NAME");
    const QColor grey = QColor(0xF4, 0xF4, 0xF4); // COLORREF 16053492
    if (kind == JobKind::Empty) {
        if (role == Qt::DisplayRole)
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(Qt::white);
    } else if (kind == JobKind::Header || kind == JobKind::Comment || kind == JobKind::Total) {
        if (role == Qt::DisplayRole && kind != JobKind::Total && !codeOrName)
            return {};
        if (role == Qt::BackgroundRole)
            return grey;
        if (role == Qt::ForegroundRole && kind == JobKind::Header)
            return QColor(Qt::red);
        if (role == Qt::FontRole && kind != JobKind::Comment) {
            QFont f;
            f.setBold(true);
            return f;
        }
    }
    return TQueryModel::data(index, role);
}

// --- the window ----------------------------------------------------------------------------------

TJobsForm::TJobsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JobsForm"));
    setWindowTitle(Str("Услуги"));
    TDatabase* db = &RequireMainDatabase();
    TabQuery = new TQuery(db, this);
    TabJliQuery = new TQuery(db, this);
    TabJblQuery = new TQuery(db, this);
    TabJslQuery = new TQuery(db, this);
    TabJsfQuery = new TQuery(db, this);
    TabJsfQuery->SetSql(QStringLiteral(
        "select N.JOBSTF_NO, N.STF_QNT, S.STUFF_NAME, S.STUFF_PRICE, U.UNIT_DENOTE from JOBSTF N "
        "join STUFF S on (S.STUFF_NO = N.STF_DET_NO) join UNITS U on (U.UNIT_NO = "
        "S.STUFF_UNIT_NO) where (N.JOB_MAS_NO = :JOB_NO) order by S.STUFF_NAME"));
    TabJblQuery->SetSql(
        QStringLiteral("select L.JLI_NO, L.JLI_CODE, L.JLI_NAME from JOBLISTS L join JOBLIS M on "
                       "(M.JIL_JLI_NO = L.JLI_NO) where (M.JIL_JOB_NO = :JOB_NO) order by "
                       "L.JLI_CODE, L.JLI_NAME"));

    auto* layout = new QVBoxLayout(this);
    // Search.
    auto* top = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchModeCB = new QComboBox(this);
    SearchModeCB->setObjectName(QStringLiteral("SearchModeCB"));
    SearchModeCB->addItems({Str("по наименованию"), Str("по наименованию группы"), Str("по коду"),
                            Str("по коду группы")});
    auto* searchBtn = new QPushButton(Str("Поиск"), this);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    top->addWidget(SearchE, 1);
    top->addWidget(SearchModeCB);
    top->addWidget(searchBtn);
    layout->addLayout(top);

    // Filters.
    auto* filters = new QHBoxLayout;
    const auto check = [this, filters](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(Str(text), this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        filters->addWidget(c);
        return c;
    };
    TarChk = check("TarChk", "Тариф:", true);
    TarCB =
        new TRereadCombo(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"),
                         QStringLiteral("TRF_NO"), QStringLiteral("TRF_NAME"), this);
    TarCB->setObjectName(QStringLiteral("TarCB"));
    filters->addWidget(TarCB);
    RoomChk = check("RoomChk", "Помещение:", false);
    RoomE = new QLineEdit(this);
    RoomE->setObjectName(QStringLiteral("RoomE"));
    RoomE->setReadOnly(true);
    RoomE->setMaximumWidth(120);
    filters->addWidget(RoomE);
    auto* roomBtn = new QPushButton(QStringLiteral("..."), this);
    roomBtn->setObjectName(QStringLiteral("RoomBtn"));
    roomBtn->setMaximumWidth(28);
    filters->addWidget(roomBtn);
    connect(roomBtn, &QPushButton::clicked, this, [this] { Run([this] { PickRoom(); }); });
    connect(RoomChk, &QCheckBox::toggled, this, [this] {
        if (!FRefreshing)
            Run([this] { InitRefreshAll(); });
    });
    ValidChk = check("ValidChk", "Только действующие", true);
    NotInGroupChk = check("NotInGroupChk", "Не включенные в группу", false);
    NormsChk = check("NormsChk", "Имеющие нормы расхода", false);
    ServicesChk = check("ServicesChk", "Услуги", false);
    GoodsChk = check("GoodsChk", "Товары", false);
    WorksChk = check("WorksChk", "Работы", false);
    HeadersChk = check("HeadersChk", "З", false);
    HeadersChk->setToolTip(Str("Заголовки"));
    auto* validBtn = new QPushButton(Str("Установить дату действ. ДО:"), this);
    validBtn->setObjectName(QStringLiteral("ValidBtn"));

    ValidE = new QLineEdit(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), this);
    ValidE->setObjectName(QStringLiteral("ValidE"));
    ValidE->setMaximumWidth(90);

    connect(validBtn, &QPushButton::clicked, this, [this] { Run([this] { SetValidUntil(); }); });
    filters->addStretch(1);
    layout->addLayout(filters);

    auto* prints = new QHBoxLayout;
    const auto option = [this, prints](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(Str(text), this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        prints->addWidget(c);
        return c;
    };
    auto* printCurBtn = new QPushButton(Str("Печать в приведенной валюте"), this);
    printCurBtn->setObjectName(QStringLiteral("PrintCurBtn"));
    auto* printBtn = new QPushButton(Str("Печать во введенной валюте"), this);
    printBtn->setObjectName(QStringLiteral("PrintBtn"));
    prints->addWidget(printCurBtn);
    prints->addWidget(printBtn);
    WithNormsChk = option("WithNormsChk", "Печатать с нормами расхода", false);
    SmallFontChk = option("SmallFontChk", "Мелким шрифтом", true);
    MatsChk = option("MatsChk", "M+", true);
    TotalChk = option("TotalChk", "СБ", true);
    UetChk = option("UetChk", "УЕТ", true);
    prints->addSpacing(20);
    prints->addWidget(validBtn);
    prints->addWidget(ValidE);
    prints->addStretch(1);
    layout->addLayout(prints);
    connect(printCurBtn, &QPushButton::clicked, this, [this] { Run([this] { Print(true); }); });
    connect(printBtn, &QPushButton::clicked, this, [this] { Run([this] { Print(false); }); });

    auto* split = new QSplitter(this);
    layout->addWidget(split, 1);

    // Groups.
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    JliCaptionL = new QLabel(left);
    JliCaptionL->setObjectName(QStringLiteral("JliCaptionL"));
    PathL = new QLabel(left);
    PathL->setObjectName(QStringLiteral("PathL"));
    PathL->setFrameShape(QFrame::StyledPanel);
    JliGrid = MakeGrid(left, "JliGrid");
    auto* jliModel = new TQueryModel(TabJliQuery, this);
    jliModel->AttachView(JliGrid);
    GroupBar = new QWidget(left);
    new TFlowLayout(GroupBar); // the bars wrap in a narrow panel
    const auto button = [this](QWidget* bar, const char* name, const char* hint,
                               void (TJobsForm::*command)()) {
        auto* b = new QPushButton(Str(hint), bar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(Str(hint));
        bar->layout()->addWidget(b);
        connect(b, &QPushButton::clicked, this,
                [this, command] { Run([this, command] { (this->*command)(); }); });
        return b;
    };
    button(GroupBar, "NewJliBtn", "Новая группа", &TJobsForm::NewGroup);
    button(GroupBar, "UpdJliBtn", "Изменить группу", &TJobsForm::UpdateGroup);
    button(GroupBar, "DelJliBtn", "Удалить группу", &TJobsForm::DeleteGroup);
    button(GroupBar, "TakeJliBtn", "Взять", &TJobsForm::TakeGroup)
        ->setToolTip(Str("Взять группу в буфер обмена для переноса на другой уровень"));
    button(GroupBar, "PasteJliBtn", "Вставить", &TJobsForm::PasteGroup)
        ->setToolTip(
            Str("Вставить ранее выделенную группу из буфера обмена на выделенный уровень"));
    JblGrid = MakeGrid(left, "JblGrid");
    auto* jblModel = new TQueryModel(TabJblQuery, this);
    jblModel->AttachView(JblGrid);
    ll->addWidget(JliCaptionL);
    ll->addWidget(PathL);
    ll->addWidget(JliGrid, 3);
    ll->addWidget(GroupBar);
    ll->addWidget(new QLabel(Str("Входит в группы"), left));
    ll->addWidget(JblGrid, 1);

    // Items.
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    JobsCaptionL = new QLabel(right);
    JobsCaptionL->setObjectName(QStringLiteral("JobsCaptionL"));
    ItemBar = new QWidget(right);
    auto* ib = new TFlowLayout(ItemBar);
    button(ItemBar, "InsJobBtn", "Новая услуга", &TJobsForm::NewJob);
    button(ItemBar, "UpdJobBtn", "Изменить услугу", &TJobsForm::UpdateJob);
    button(ItemBar, "DelJobBtn", "Удалить услугу", &TJobsForm::DeleteJob);
    button(ItemBar, "CutJobBtn", "Вырезать", &TJobsForm::CutJobs)
        ->setToolTip(Str("Вырезать / исключить выделенные услуги из группы"));
    button(ItemBar, "CopyJobBtn", "Копировать", &TJobsForm::CopyJobs)
        ->setToolTip(Str("Копировать выделенные услуги из группы в группу"));
    button(ItemBar, "IncJobBtn", "Вставить", &TJobsForm::IncludeJobs)
        ->setToolTip(Str("Вставить выделенные услуги в группу"));
    CurCB = new QComboBox(ItemBar);
    CurCB->setObjectName(QStringLiteral("CurCB"));
    CurCB->setToolTip(Str("Валюта приведенной цены'"));
    ib->addWidget(CurCB);
    ByGroupChk = new QCheckBox(Str("По группе"), ItemBar);
    ByGroupChk->setObjectName(QStringLiteral("ByGroupChk"));
    ByGroupChk->setToolTip(Str("Показывать записи по группам"));
    ib->addWidget(ByGroupChk);
    CardBar = new QWidget(this);
    auto* cb = new QHBoxLayout(CardBar);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->addWidget(new QLabel(Str("Кол-во строк:"), CardBar));
    CardRowsL = new QLabel(CardBar);
    CardRowsL->setObjectName(QStringLiteral("CardRowsL"));
    cb->addWidget(CardRowsL);
    auto* lessBtn = new QPushButton(QStringLiteral("-"), CardBar);
    lessBtn->setObjectName(QStringLiteral("CardLessBtn"));
    auto* moreBtn = new QPushButton(QStringLiteral("+"), CardBar);
    moreBtn->setObjectName(QStringLiteral("CardMoreBtn"));
    for (QPushButton* b : {lessBtn, moreBtn}) {
        b->setMaximumWidth(28);
        cb->addWidget(b);
    }
    connect(lessBtn, &QPushButton::clicked, this, [this] { SetCardRows(CardRows - 1); });
    connect(moreBtn, &QPushButton::clicked, this, [this] { SetCardRows(CardRows + 1); });
    CardBar->hide();
    ViewTabs = new QTabWidget(right);
    ViewTabs->setObjectName(QStringLiteral("ViewTabs"));
    JobsGrid = MakeGrid(right, "JobsGrid");
    JobsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* jobsModel = new TJobsModel(TabQuery, this);
    jobsModel->AttachView(JobsGrid);
    CardsView = new QListView(right);
    CardsView->setObjectName(QStringLiteral("CardsView"));
    CardsView->setModel(jobsModel);
    CardsView->setModelColumn(0);
    CardsView->setItemDelegate(new TJobCardDelegate(this));
    connect(CardsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && TabQuery->RecNo() != index.row() + 1)
                    TabQuery->SetRecNo(index.row() + 1);
            });
    CardsView->setSelectionMode(QAbstractItemView::SingleSelection);
    CardsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CardsView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ViewTabs->addTab(JobsGrid, Str("Вид 1"));
    ViewTabs->addTab(CardsView, Str("Вид 2"));
    ViewTabs->setCornerWidget(CardBar, Qt::TopRightCorner);
    connect(ViewTabs, &QTabWidget::currentChanged, this, [this](int page) {
        CardBar->setVisible(page == 1 && !HasUserFunction(ReadOnlyRight));
    });
    NameL = new QLabel(right);
    NameL->setObjectName(QStringLiteral("NameL"));
    NameL->setWordWrap(true);
    rl->addWidget(JobsCaptionL);
    rl->addWidget(ItemBar);
    rl->addWidget(ViewTabs, 1);
    rl->addWidget(NameL);

    // Norms and salary norms of the current item.
    BottomTabs = new QTabWidget(right);
    BottomTabs->setObjectName(QStringLiteral("BottomTabs"));
    BottomTabs->setMaximumHeight(190);
    auto* normsPage = new QWidget(BottomTabs);
    auto* np = new QHBoxLayout(normsPage);
    np->setContentsMargins(2, 2, 2, 2);
    JsfGrid = MakeGrid(normsPage, "JsfGrid");
    auto* jsfModel = new TQueryModel(TabJsfQuery, this);
    jsfModel->AttachView(JsfGrid);
    np->addWidget(JsfGrid, 1);
    auto* nb = new QVBoxLayout;
    TakeNormsBtn = new QPushButton(Str("Взять"), normsPage);
    TakeNormsBtn->setObjectName(QStringLiteral("TakeNormsBtn"));
    TakeNormsBtn->setToolTip(Str("Взять материалы по услуге в буфер обмена для копирования"));
    TakeNormsBtn->setCheckable(true);
    CopyNormsBtn = new QPushButton(Str("Копировать"), normsPage);
    CopyNormsBtn->setObjectName(QStringLiteral("CopyNormsBtn"));
    CopyNormsBtn->setToolTip(Str("Копировать материалы в услугу из буфера обмена"));
    nb->addWidget(TakeNormsBtn);
    nb->addWidget(CopyNormsBtn);
    nb->addStretch(1);
    np->addLayout(nb);
    connect(TakeNormsBtn, &QPushButton::clicked, this, [this] { Run([this] { TakeNorms(); }); });
    connect(CopyNormsBtn, &QPushButton::clicked, this, [this] { Run([this] { CopyNorms(); }); });
    BottomTabs->addTab(normsPage, Str("Нормы расхода"));

    auto* salaryPage = new QWidget(BottomTabs);
    auto* sp = new QVBoxLayout(salaryPage);
    sp->setContentsMargins(2, 2, 2, 2);
    JslCaptionL = new QLabel(salaryPage);
    JslCaptionL->setObjectName(QStringLiteral("JslCaptionL"));
    JslBar = new QWidget(salaryPage);
    auto* jb = new QHBoxLayout(JslBar);
    jb->setContentsMargins(0, 0, 0, 0);
    button(JslBar, "InsJslBtn", "Добавить", &TJobsForm::InsertJsl);
    button(JslBar, "UpdJslBtn", "Изменить", &TJobsForm::UpdateJsl);
    button(JslBar, "DelJslBtn", "Удалить", &TJobsForm::DeleteJsl);
    jb->addStretch(1);
    JslGrid = MakeGrid(salaryPage, "JslGrid");
    auto* jslModel = new TQueryModel(TabJslQuery, this);
    jslModel->AttachView(JslGrid);
    sp->addWidget(JslCaptionL);
    sp->addWidget(JslBar);
    sp->addWidget(JslGrid, 1);
    BottomTabs->addTab(salaryPage, Str("Отчисления на зарплату"));
    rl->addWidget(BottomTabs);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);

    // Menus.
    const bool readOnly = HasUserFunction(ReadOnlyRight);
    if (!readOnly) {
        JobsMenu = new QMenu(this);
        JobsMenu->setObjectName(QStringLiteral("JobsMenu"));
        const auto item = [this](QMenu* menu, QWidget* owner, const char* text, QKeySequence key,
                                 std::function<void()> command) {
            QAction* a = menu->addAction(Str(text));
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            owner->addAction(a);
            connect(a, &QAction::triggered, this, [this, command] { Run(command); });
            return a;
        };
        item(JobsMenu, JobsGrid, "&Добавить услугу", QKeySequence(Qt::Key_Insert),
             [this] { NewJob(); });
        item(JobsMenu, JobsGrid, "&Изменить услугу", QKeySequence(Qt::Key_Return),
             [this] { UpdateJob(); });
        item(JobsMenu, JobsGrid, "&Удалить услугу", QKeySequence(Qt::Key_Delete),
             [this] { DeleteJob(); });
        item(JobsMenu, JobsGrid, "&Вырезать выделенные услуги из группы",
             QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { CutJobs(); });
        item(JobsMenu, JobsGrid, "&Копировать выделенные услуги из группы в группу", {},
             [this] { CopyJobs(); });
        item(JobsMenu, JobsGrid, "В&ключить выделенные услуги в группу",
             QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { IncludeJobs(); });
        JobsMenu->addSeparator();
        item(JobsMenu, JobsGrid, "&Проставить коды автоматически",
             QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { AutoCodes(); });
        item(JobsMenu, JobsGrid, "Выровнять код&ы", QKeySequence(Qt::CTRL | Qt::Key_B),
             [this] { AlignCodes(); });
        item(JobsMenu, JobsGrid, "&Очистить коды услуг", {}, [this] { ClearCodes(); });
        item(JobsMenu, JobsGrid, "Округлить цены до целых для выделенных записей по тарифу", {},
             [this] { RoundPrices(); });
        JobsMenu->addSeparator();
        item(JobsMenu, JobsGrid, "&Создать новые цены по образцу ", {},
             [this] { CalcPrices(QStringLiteral("Create")); });
        item(JobsMenu, JobsGrid, "Уд&алить все цены по тарифу", {},
             [this] { CalcPrices(QStringLiteral("Delete")); });
        QAction* cs =
            item(JobsMenu, JobsGrid, "Создать цены по &новому тарифу для выделенных услуг", {},
                 [this] { CalcPrices(QStringLiteral("CreateSelected")); });
        QAction* us = item(JobsMenu, JobsGrid, "Изменить цены п&о тарифу для выделенных услуг", {},
                           [this] { CalcPrices(QStringLiteral("UpdateSelected")); });
        QAction* ds = item(JobsMenu, JobsGrid, "Удалить цены по тарифу дл&я выделенных услуг", {},
                           [this] { CalcPrices(QStringLiteral("DeleteSelected")); });
        connect(JobsMenu, &QMenu::aboutToShow, this, [this, cs, us, ds] {
            for (QAction* a : {cs, us, ds})
                a->setEnabled(TarChk->isChecked());
        });
        JobsMenu->addSeparator();
        item(JobsMenu, JobsGrid,
             "&Создать отчисления по ВСЕМ зарплатным группам с параметрами по умолчанию для "
             "выделенных услуг",
             {}, [this] { CreateSalaryAllGroups(); });
        item(JobsMenu, JobsGrid,
             "Удалить отчисления по ВСЕМ зарплатным группам для выделенных услуг", {},
             [this] { DeleteSalaryAllGroups(); });
        item(JobsMenu, JobsGrid,
             "&Создать отчисления по ОДНОЙ зарплатной группе и тарифу с заданными параметрами для "
             "выделенных услуг",
             {}, [this] { CreateSalaryForGroup(); });
        item(JobsMenu, JobsGrid,
             "Удалить от&числения по ОДНОЙ зарплатной группе и тарифу для выделенных услуг", {},
             [this] { DeleteSalaryForGroup(); });
        JobsMenu->addSeparator();
        item(JobsMenu, JobsGrid, "&Печать перечня услуг", QKeySequence(Qt::CTRL | Qt::Key_P),
             [this] { Print(false); });
        item(JobsMenu, JobsGrid, "И&мпорт...", {}, [this] { Import(); });
        item(JobsMenu, JobsGrid, "&Экспорт...", {}, [this] { ExportJobs(); });
        item(JobsMenu, JobsGrid, "Выд&елить все", QKeySequence(Qt::CTRL | Qt::Key_A),
             [this] { JobsGrid->selectAll(); });
        JobsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(JobsGrid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { JobsMenu->popup(JobsGrid->viewport()->mapToGlobal(p)); });

        JliMenu = new QMenu(this);
        JliMenu->setObjectName(QStringLiteral("JliMenu"));
        item(JliMenu, JliGrid, "&Добавить новую группу", QKeySequence(Qt::Key_Insert),
             [this] { NewGroup(); });
        item(JliMenu, JliGrid, "&Изменить группу", QKeySequence(Qt::Key_Return),
             [this] { UpdateGroup(); });
        item(JliMenu, JliGrid, "&Удалить группу", QKeySequence(Qt::Key_Delete),
             [this] { DeleteGroup(); });
        JliMenu->addSeparator();
        item(JliMenu, JliGrid, "Прикрепить группу к подразделению", {},
             [this] { SetGroupsDivision(true); });
        item(JliMenu, JliGrid, "Открепить группу от подразделения", {},
             [this] { SetGroupsDivision(false); });
        JliMenu->addSeparator();
        item(JliMenu, JliGrid, "Взять группу в буфер обмена для переноса на другой уровень", {},
             [this] { TakeGroup(); });
        item(JliMenu, JliGrid, "Вставить (перенести) группу из буфера обмена на текущий уровень",
             {}, [this] { PasteGroup(); });
        item(JliMenu, JliGrid, "Скопировать в список услуг как заголовок раздела", {},
             [this] { GroupToHeader(); });
        JliMenu->addSeparator();
        DivColourAct = JliMenu->addAction(Str("Выделять цветом подразделения"));
        DivColourAct->setCheckable(true);
        DivColourAct->setChecked(true);
        connect(DivColourAct, &QAction::toggled, this, [this] { JliGrid->viewport()->update(); });
        AutoByGroupAct = JliMenu->addAction(
            Str("Устанавливать фильтр \"По группе\" по клику на подразделении автоматически "));
        AutoByGroupAct->setCheckable(true);
        AutoByGroupAct->setChecked(true);

        JslMenu = new QMenu(this);
        JslMenu->setObjectName(QStringLiteral("JslMenu"));
        item(JslMenu, JslGrid, "&Добавить", QKeySequence(Qt::Key_Insert), [this] { InsertJsl(); });
        item(JslMenu, JslGrid, "&Изменить", QKeySequence(Qt::Key_Return), [this] { UpdateJsl(); });
        item(JslMenu, JslGrid, "&Удалить", QKeySequence(Qt::Key_Delete), [this] { DeleteJsl(); });
        item(JslMenu, JslGrid,
             "&Создать отчисления по зарплатным группам с параметрами по умолчанию для выделенных "
             "услуг ",
             {}, [this] { CreateSalaryAllGroups(); });
        JslGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(JslGrid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { JslMenu->popup(JslGrid->viewport()->mapToGlobal(p)); });
        JliGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(JliGrid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { JliMenu->popup(JliGrid->viewport()->mapToGlobal(p)); });
    }
    GroupBar->setVisible(!readOnly);
    ItemBar->setVisible(!readOnly);
    JslBar->setVisible(!readOnly);
    TakeNormsBtn->setEnabled(!readOnly);
    CopyNormsBtn->setEnabled(!readOnly);
    for (QWidget* w : {JliGrid->viewport(), JobsGrid->viewport(), CardsView->viewport()})
        w->installEventFilter(this);
    // Groups in their division's colour.
    JliGrid->setItemDelegate(DivColourDelegate(
        TabJliQuery, [this] { return !DivColourAct || DivColourAct->isChecked(); }, this));

    // Refreshes.
    const auto refreshJobs = [this] {
        if (!FRefreshing)
            Run([this] { InitRefreshJob(); });
    };
    connect(SearchE, &QLineEdit::textChanged, this, [this, refreshJobs] {
        const int mode = SearchModeCB->currentIndex();
        if (mode == 1 || mode == 3)
            Run([this] { InitRefreshJli(); });
        else
            refreshJobs();
    });
    connect(searchBtn, &QPushButton::clicked, this, [this] { Run([this] { InitRefreshAll(); }); });
    auto* f10 = new QAction(this);
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    f10->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f10);
    connect(f10, &QAction::triggered, this, [this] { Run([this] { InitRefreshJob(); }); });
    connect(SearchModeCB, &QComboBox::currentIndexChanged, this,
            [this] { Run([this] { InitRefreshAll(); }); });
    connect(TarCB, &QComboBox::activated, this, [this, refreshJobs] {
        FRefreshing = true;
        TarChk->setChecked(true);
        FRefreshing = false;
        refreshJobs();
    });
    connect(CurCB, &QComboBox::activated, this, refreshJobs);
    for (QCheckBox* c : {TarChk, ValidChk, NormsChk, ServicesChk, GoodsChk, WorksChk, HeadersChk})
        connect(c, &QCheckBox::toggled, this, refreshJobs);
    connect(ByGroupChk, &QCheckBox::toggled, this, [this, refreshJobs](bool on) {
        FRefreshing = true;
        if (on)
            NotInGroupChk->setChecked(false);
        FRefreshing = false;
        refreshJobs();
    });
    connect(NotInGroupChk, &QCheckBox::toggled, this, [this, refreshJobs](bool on) {
        FRefreshing = true;
        ByGroupChk->setChecked(!on);
        FRefreshing = false;
        refreshJobs();
    });
    connect(JobsGrid, &QTableView::doubleClicked, this, [this] { Run([this] { UpdateJob(); }); });
    connect(CardsView, &QListView::clicked, this, [this](const QModelIndex& index) {
        TabQuery->SetRecNo(index.row() + 1);
        if (!HasUserFunction(ReadOnlyRight))
            Run([this] { UpdateJob(); });
    });
    connect(JobsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        const QString field = TabQuery->FieldName(c);
        Run([this, field] { SortJobsBy(field); });
    });
    connect(JliGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        const QString field = TabJliQuery->FieldName(c);
        Run([this, field] { SortGroupsBy(field); });
    });
    connect(JliGrid, &QTableView::clicked, this, [this] {
        if (AutoByGroupAct && AutoByGroupAct->isChecked() && !ByGroupChk->isChecked())
            ByGroupChk->setChecked(true);
    });
    connect(JliGrid, &QTableView::doubleClicked, this, [this] { Run([this] { WalkGroup(); }); });
    connect(TabJliQuery, &TQuery::CurrentChanged, this, [this] {
        ShowPath();
        if (ByGroupChk->isChecked() && !FRefreshing)
            Run([this] { InitRefreshJob(); });
    });
    connect(TabQuery, &TQuery::CurrentChanged, this, [this] {
        NameL->setText(TabQuery->Active() && !TabQuery->IsEmpty()
                           ? TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString()
                           : QString());
        RefreshMemberships();
        Run([this] {
            InitRefreshJsl();
            InitRefreshJsf();
        });
        if (TabQuery->Active() && TabQuery->RecNo() > 0 &&
            CardsView->currentIndex().row() != TabQuery->RecNo() - 1)
            CardsView->setCurrentIndex(CardsView->model()->index(TabQuery->RecNo() - 1, 0));
    });

    // Tariffs and currencies, preset from the settings.
    const TPreDM* pre = PreDM();
    static_cast<TRereadCombo*>(TarCB)->Reread(pre ? qint64(pre->TrfNo) : 0);
    FillCombo(CurCB,
              QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"),
              QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"),
              pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    resize(1200, 700);
}

TJobsForm::~TJobsForm() = default;

void TJobsForm::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const EDatabaseError& error) {
        ShowError(error.Message);
    }
}

void TJobsForm::ApplyProfileCaptions()
{
    BottomTabs->setTabText(0, Str("Нормы расхода"));
    FKindPrefix = ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT"
                      ? Str("Услуги и товары - ")
                      : Str("Услуги - ");
}

void TJobsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyGridFontStyle(this);
    ApplyProfileCaptions();
    if (!FShown) {
        FShown = true;
        FRefreshing = true;
        InitJobCabFilter(RoomNo, RoomChk, RoomE);
        // "По группе" as the user's settings keep it.
        if (TPreDM* pre = PreDM(); pre && pre->TabOptQuery().Active() &&
                                   !pre->TabOptQuery().IsEmpty() &&
                                   pre->TabOptQuery().HasField(QStringLiteral("OPT_JOB_BY_GRP")))
            ByGroupChk->setChecked(
                pre->TabOptQuery().FieldByName(QStringLiteral("OPT_JOB_BY_GRP")).AsInteger() == 1);
        FRefreshing = false;
        // Cards per page: the grid's height by 48, rounded.
        SetCardRows(qRound(JobsGrid->height() / 48.0));
        Run([this] { InitRefreshAll(); });
    }
    SearchE->setFocus();
}

TJobsFilter TJobsForm::Filter() const
{
    TJobsFilter f;
    f.CurrencyNo = CurCB->currentData().toLongLong();
    f.ByGroup = ByGroupChk->isChecked();
    f.GroupNo = CurrentGroup();
    f.OnlyValid = ValidChk->isChecked();
    f.Now = QDateTime::currentDateTime();
    f.Services = ServicesChk->isChecked();
    f.Goods = GoodsChk->isChecked();
    f.Works = WorksChk->isChecked();
    f.Headers = HeadersChk->isChecked();
    f.NotInGroup = NotInGroupChk->isChecked();
    const int mode = SearchModeCB->currentIndex();
    f.SearchMode = mode == 2   ? TJobSearchMode::ByCode
                   : mode == 1 ? TJobSearchMode::ByGroupName
                   : mode == 3 ? TJobSearchMode::ByGroupCode
                               : TJobSearchMode::ByName;
    f.SearchText = SearchE->text();
    f.ByTariff = TarChk->isChecked();
    f.TariffNo = TarCB->currentData().toLongLong();
    f.WithNorms = NormsChk->isChecked();
    f.ByRoom = RoomChk->isChecked();
    f.RoomNo = qint64(RoomNo);
    f.Order = JobOrder;
    return f;
}

qint64 TJobsForm::CurrentJob() const
{
    if (!TabQuery->Active() || TabQuery->IsEmpty())
        return 0;
    return TabQuery->FieldByName(QStringLiteral("JOB_NO")).AsLargeInt();
}

qint64 TJobsForm::CurrentGroup() const
{
    if (!TabJliQuery->Active() || TabJliQuery->IsEmpty())
        return 0;
    return TabJliQuery->FieldByName(QStringLiteral("JLI_NO")).AsLargeInt();
}

QString TJobsForm::CurrentGroupName() const
{
    if (!TabJliQuery->Active() || TabJliQuery->IsEmpty())
        return {};
    return TabJliQuery->FieldByName(QStringLiteral("JLI_NAME")).AsString();
}

QList<qint64> TJobsForm::SelectedJobs() const
{
    QList<qint64> jobs;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JOB_NO"));
    if (col < 0)
        return jobs;
    for (int row : SelectedRowsInOrder(JobsGrid)) {
        const qint64 no = TabQuery->Value(row, col).toLongLong();
        if (!jobs.contains(no))
            jobs << no;
    }
    if (jobs.isEmpty() && CurrentJob() != 0)
        jobs << CurrentJob();
    return jobs;
}

QList<qint64> TJobsForm::SelectedPriceRows() const
{
    QList<qint64> rows;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JPR_NO"));
    if (col < 0 || !JobsGrid->selectionModel())
        return rows;
    for (const QModelIndex& i : JobsGrid->selectionModel()->selectedRows()) {
        const QVariant v = TabQuery->Value(i.row(), col);
        if (!v.isNull() && !rows.contains(v.toLongLong()))
            rows << v.toLongLong();
    }
    return rows;
}

void TJobsForm::CalcPrices(const QString& mode)
{
    if (mode == QLatin1String("UpdateSelected")) {
        // Shown without blocking, so the selection can still be changed.
        auto* modeless = new TCalcJobsForm(this, mode);
        modeless->setAttribute(Qt::WA_DeleteOnClose);
        modeless->show();
        return;
    }
    TCalcJobsForm form(this, mode);
    ShowModal(&form);
    InitRefreshJob();
}

void TJobsForm::InitRefreshAll()
{
    InitRefreshJli();
    InitRefreshJob();
}

void TJobsForm::InitRefreshJob()
{
    const qint64 keep = CurrentJob();
    const TJobsFilter f = Filter();
    const TBuiltSql b = BuildJobsSql(f);
    ReopenBuilt(*TabQuery, b, QStringLiteral("JOB_NO"), keep);
    ShowOnly(JobsGrid, TabQuery,
             {{QStringLiteral("JOB_DENOTE"), Str("Код")},
              {QStringLiteral("JOB_NAME"), Str("Наименование")},
              {QStringLiteral("JPR_COST"), Str("Цена")},
              {QStringLiteral("CUR_DENOTE"), Str("ед")},
              {QStringLiteral("JOB_VALID"), Str("Действ. до")},
              {QStringLiteral("JOB_TYPE"), Str("У/Т")},
              {QStringLiteral("JOB_MATS_COUNT"), Str("М+")},
              {QStringLiteral("JOB_UET"), Str("УЕТ")},
              {QStringLiteral("JOB_TOTAL_PRICE"), Str("СБ")},
              {QStringLiteral("JPR_COST_CUR"), Str("Цена'")},
              {QStringLiteral("JPR_COST_DOC"), Str("ОтВ")},
              {QStringLiteral("JPR_COST_MED"), Str("ОтМ")},
              {QStringLiteral("JOB_NO"), Str("ID")}},
             qobject_cast<TQueryModel*>(JobsGrid->model()), QStringLiteral("JOB_NAME"));
    QString prefix = JobKindsPrefix(f);
    if (prefix.isEmpty())
        prefix = FKindPrefix;
    JobsCaptionL->setText(prefix + QStringLiteral(" - ") +
                          QString::number(TabQuery->RecordCount()));
    RefreshMemberships();
}

void TJobsForm::InitRefreshJli()
{
    const qint64 keep = CurrentGroup();
    const TJobsFilter f = Filter();
    TSqlFilter top = MainDivFilter(QStringLiteral("JLI_DIV_NO"));
    const TSqlFilter room =
        CheckedFilter(QStringLiteral("JLI_CAB_NO"), RoomChk->isChecked(), qint64(RoomNo));
    top.Lines << room.Lines;
    top.Params.insert(room.Params);
    const TBuiltSql b = BuildJobListsSql(Nav.Level, f.SearchMode, f.SearchText, GroupOrder, top);
    FRefreshing = true;
    ReopenBuilt(*TabJliQuery, b, QStringLiteral("JLI_NO"), keep);
    FRefreshing = false;
    ShowOnly(JliGrid, TabJliQuery,
             {{QStringLiteral("PLUS_CALC"), QStringLiteral("+")},
              {QStringLiteral("JLI_CODE"), Str("Код")},
              {QStringLiteral("JLI_NAME"), Str("Наименование")}},
             qobject_cast<TQueryModel*>(JliGrid->model()), QStringLiteral("JLI_NAME"));
    JliCaptionL->setText(Str("Группы - ") + QString::number(TabJliQuery->RecordCount()));
    ShowPath();
}

void TJobsForm::InitRefreshJsl()
{
    if (!RequireMainDatabase().TableExists(QStringLiteral("PERLISTS")))
        return;
    const qint64 keep = TabJslQuery->Active() && !TabJslQuery->IsEmpty()
                            ? TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt()
                            : 0;
    const TBuiltSql b =
        BuildJslSql(CurrentJob(), TarChk->isChecked(), TarCB->currentData().toLongLong());
    ReopenBuilt(*TabJslQuery, b, QStringLiteral("JSL_NO"), keep);
    ShowOnly(JslGrid, TabJslQuery,
             {{QStringLiteral("PLI_NAME"), Str("Группа Сп")},
              {QStringLiteral("JSL_PERC_DOC"), Str("С1%")},
              {QStringLiteral("JSL_PERC_MED"), Str("С2%")},
              {QStringLiteral("JSL_KS"), Str("КС")},
              {QStringLiteral("JSL_KP"), Str("КР")}},
             qobject_cast<TQueryModel*>(JslGrid->model()), QStringLiteral("PLI_NAME"));
    JslCaptionL->setText(Str("Отчисления на зарплату - ") +
                         QString::number(TabJslQuery->RecordCount()));
}

void TJobsForm::CreateSalaryAllGroups()
{
    const QString tariff = TarCB->currentText();
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() ||
        Dialogs().Question(Str("Создать отчисления по ВСЕМ зарплатным группам с параметрами по "
                               "умолчанию для выделенных услуг по тарифу <") +
                               tariff + Str(">?"),
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes ||
        Dialogs().Question(Str("При создании новых отчислений все существующие отчисления по "
                               "зарплатным группам по тарифу <") +
                               tariff +
                               Str("> для выделенных услуг БУДУТ СОХРАНЕНЫ. Продолжить работу?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    CreateSalaryNormsAllGroups(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJsl();
}

void TJobsForm::DeleteSalaryAllGroups()
{
    const QString tariff = TarCB->currentText();
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() ||
        Dialogs().Question(Str("Удалить отчисления по ВСЕМ зарплатным группам для выделенных "
                               "услуг по тарифу <") +
                               tariff + Str(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    DeleteSalaryNormsAllGroups(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJsl();
}

void TJobsForm::ShowPath()
{
    const TNavigatorState& nav = NavigatorState();
    PathL->setText(Nav.PathText(CurrentGroupName(), nav.ByDiv ? nav.CurDivName : QString()));
}

void TJobsForm::PickRoom()
{
    const double room = PickCabinet(RoomE, nullptr);
    if (room == 0)
        return; // cancelled: the room filter stays as it was
    RoomNo = room;
    if (RoomChk->isChecked())
        InitRefreshAll();
    else
        RoomChk->setChecked(true);
}

void TJobsForm::RefreshMemberships()
{
    TabJblQuery->Close();
    TabJblQuery->SetParam(QStringLiteral("JOB_NO"), CurrentJob());
    TabJblQuery->Open();
    ShowOnly(JblGrid, TabJblQuery,
             {{QStringLiteral("JLI_NAME"), Str("Наименование")},
              {QStringLiteral("JLI_CODE"), Str("Код")}},
             qobject_cast<TQueryModel*>(JblGrid->model()), QStringLiteral("JLI_NAME"));
}

void TJobsForm::WalkGroup()
{
    const qint64 group = CurrentGroup();
    if (group == 0)
        return;
    if (group != JliUpRowNo) {
        Nav.Enter(group, CurrentGroupName());
        InitRefreshJli();
        return;
    }
    const qint64 left = Nav.Level;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"));
    q.SetParam(QStringLiteral("JliNo"), Nav.Parent);
    q.Open();
    Nav.Up(q.Eof() ? 0 : q.Fields(0).AsLargeInt());
    InitRefreshJli();
    TabJliQuery->Locate(QStringLiteral("JLI_NO"), left);
    ShowPath();
}

namespace {

double UetUnitPrice()
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabPreQuery().Active() || pre->TabPreQuery().IsEmpty() ||
        !pre->TabPreQuery().HasField(QStringLiteral("PRE_UET_PRC")))
        return 0;
    return pre->TabPreQuery().FieldByName(QStringLiteral("PRE_UET_PRC")).AsFloat();
}

} // namespace

void TJobsForm::NewJob()
{
    const TPreDM* pre = PreDM();
    TJobEditSession session(RequireMainDatabase(), 0, Memory, TarCB->currentData().toLongLong(),
                            pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    const TJobBinding binding = BindingPreset();
    session.Fields.DivNo = binding.DivNo;
    session.Fields.CabNo = binding.CabNo;
    TJobForm form(session, UetUnitPrice(), this);
    if (ShowModal(&form) != QDialog::Accepted || !session.Finished())
        return;
    const qint64 job = session.JobNo();
    if (ByGroupChk->isChecked() && CurrentGroup() > 0)
        AddJobToGroup(RequireMainDatabase(), CurrentGroup(), job);
    InitRefreshJob();
    TabQuery->Locate(QStringLiteral("JOB_NO"), job);
}

void TJobsForm::UpdateJob()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    {
        TJobEditSession session(RequireMainDatabase(), job, Memory,
                                TarCB->currentData().toLongLong(), 100);
        TJobForm form(session, UetUnitPrice(), this);
        ShowModal(&form);
    }
    InitRefreshJob();
    TabQuery->Locate(QStringLiteral("JOB_NO"), job);
}

void TJobsForm::DeleteJob()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    TDatabase& db = RequireMainDatabase();
    const QString refusal = JobReferenceMessage(db, job);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    if (Dialogs().Question(GetMes(1323), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // The list reopens on the row before the deleted one.
    const int row = TabQuery->RecNo();
    DeleteJobRows(db, job);
    InitRefreshJob();
    if (row > 1)
        TabQuery->SetRecNo(row - 1);
}

void TJobsForm::CutJobs()
{
    JobCopyList = SelectedJobs();
    const qint64 group = CurrentGroup();
    if (group > 0 &&
        Dialogs().Question(Str("Исключить выделенные услуги из группы <") + CurrentGroupName() +
                               Str("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        ExcludeJobsFromGroup(RequireMainDatabase(), group, JobCopyList);
    if (ByGroupChk->isChecked())
        InitRefreshJob();
    else
        ByGroupChk->setChecked(true);
}

void TJobsForm::CopyJobs()
{
    JobCopyList = SelectedJobs();
}

void TJobsForm::IncludeJobs()
{
    const QStringList warnings =
        IncludeJobsInGroup(RequireMainDatabase(), CurrentGroup(), CurrentGroupName(), JobCopyList);
    for (const QString& w : warnings)
        ShowWarning(w);
    // With the automatic option the list shows the group the items went into.
    if (AutoByGroupAct && AutoByGroupAct->isChecked() && !ByGroupChk->isChecked())
        ByGroupChk->setChecked(true);
    else
        InitRefreshJob();
}

TJobBinding TJobsForm::BindingPreset() const
{
    const TNavigatorState& nav = NavigatorState();
    return JobBindingPreset(nav.ByDiv, qint64(nav.CurDivNo), RoomChk->isChecked(), qint64(RoomNo));
}

void TJobsForm::NewGroup()
{
    TJobGroupRecord record;
    record.Parent = Nav.Level;
    record.Binding = BindingPreset();
    TJobListForm form(record, this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    const qint64 key = InsertJobGroup(RequireMainDatabase(), Nav.Level, form.Record.Code,
                                      form.Record.Name, form.Record.Binding);
    InitRefreshJli();
    TabJliQuery->Locate(QStringLiteral("JLI_NO"), key);
    ShowPath();
}

void TJobsForm::UpdateGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const auto f = [this](const char* n) { return TabJliQuery->FieldByName(QLatin1String(n)); };
    TJobGroupRecord record;
    record.No = group;
    record.Parent = f("JLI_JLI_NO").AsLargeInt();
    record.Childs = f("JLI_CHILDS").AsInteger();
    record.Code = f("JLI_CODE").AsString();
    record.Name = CurrentGroupName();
    record.Binding = {f("JLI_DIV_NO").AsLargeInt(), f("JLI_CAB_NO").AsLargeInt()};
    TJobListForm form(record, this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    UpdateJobGroup(RequireMainDatabase(), group, form.Record.Code, form.Record.Name,
                   form.Record.Binding);
    InitRefreshJli();
    ShowPath();
}

void TJobsForm::DeleteGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const QVariant childs = TabJliQuery->FieldByName(QStringLiteral("JLI_CHILDS")).Value();
    if (childs.toLongLong() == 0 &&
        Dialogs().Question(Str("При удалении группы удаляется только группа и ее связи с "
                               "услугами/товарами. Сами услуги/товары из базы данных УДАЛЕНЫ НЕ "
                               "БУДУТ. Удалить группу ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString refusal = DeleteJobGroup(RequireMainDatabase(), group);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    InitRefreshAll();
}

void TJobsForm::TakeGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0) {
        ShowWarning(Str("Группа для переноса не выделена."));
        return;
    }
    MoveGroup = group;
}

void TJobsForm::PasteGroup()
{
    if (MoveGroup == 0)
        return;
    const QString refusal = MoveJobGroup(RequireMainDatabase(), MoveGroup, Nav.Level);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    MoveGroup = 0;
    InitRefreshAll();
}

void TJobsForm::Import()
{
    const qint64 group = CurrentGroup();
    TImpJobsForm form(group, this);
    ShowModal(&form);
    InitRefreshAll();
}

QList<qint64> TJobsForm::AllJobs() const
{
    QList<qint64> jobs;
    if (!TabQuery->Active())
        return jobs;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JOB_NO"));
    TabQuery->RecordCount(); // fetches every row
    for (int row = 0; row < TabQuery->FetchedCount(); ++row) {
        const qint64 no = TabQuery->Value(row, col).toLongLong();
        if (!jobs.contains(no))
            jobs << no;
    }
    return jobs;
}

namespace {

bool AskYes(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

void TJobsForm::AutoCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Автоматическая кодировка услуг выполняется только по группам. Чтобы "
                        "функция стала доступной, включите фильтр \"по группе\""));
        return;
    }
    TEnterStrForm form(this);
    form.setWindowTitle(Str("Введите коэффициент"));
    form.StrL->setText(Str("Коэффициент кратности кода:"));
    form.StrE->setText(QStringLiteral("1"));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    bool ok = false;
    const int step = form.StrE->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowWarning(Str("Коэффициент должен быть целым числом."));
        return;
    }
    if (!AskYes(Str("Коды ВСЕХ УСЛУГ выделенной группы будут заменены на новые по формуле: Код "
                    "услуги = Код группы + (Номер услуги в списке * Коэффициент кратности). "
                    "Продолжить операцию?")))
        return;
    const QString groupCode = TabJliQuery->FieldByName(QStringLiteral("JLI_CODE")).AsString();
    JobsGrid->selectAll();
    RecodeJobs(RequireMainDatabase(), AllJobs(), groupCode, step);
    InitRefreshJob();
}

void TJobsForm::ClearCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Очистка кодов услуг выполняется только по группам. Чтобы функция стала "
                        "доступной, включите фильтр \"по группе\""));
        return;
    }
    if (!AskYes(Str("Коды всех услуг выделенной группы будут очищены (заменены на пустые "
                    "значения). Продолжить операцию?")) ||
        !AskYes(Str("Вы уверены, что хотите полностью заменить кодировку выделенной группы "
                    "услуг?")))
        return;
    JobsGrid->selectAll();
    ClearJobCodes(RequireMainDatabase(), AllJobs());
    InitRefreshJob();
}

void TJobsForm::AlignCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Выравнивание кодов выполняется только по группам. Чтобы функция стала "
                        "доступной, включите фильтр \"по группе\""));
        return;
    }
    TRangeCodesForm form(this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    bool okN = false, okP = false;
    const int length = form.LengthE->text().trimmed().toInt(&okN);
    const int position = form.PosE->text().trimmed().toInt(&okP);
    const QString fill = form.CharE->text();
    if (!okN || !okP) {
        ShowWarning(Str("Длина и позиция должны быть целыми числами."));
        return;
    }
    if (!AlignFillValid(fill)) {
        ShowWarning(Str("Укажите символ, которым дополняются коды."));
        return;
    }
    if (!AskYes(Str("Коды ВСЕХ УСЛУГ В ГРУППЕ будут выровнены добавлением символа <") + fill +
                Str("> в позицию <") + QString::number(position) + Str(">. Продолжить?")))
        return;
    JobsGrid->selectAll();
    const QString refusal = AlignJobCodes(RequireMainDatabase(), AllJobs(), length, fill, position);
    if (!refusal.isEmpty())
        ShowWarning(refusal);
    InitRefreshJob();
}

void TJobsForm::RoundPrices()
{
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty())
        return;
    if (!AskYes(Str("Округлить цены до целых для выделенных записей по тарифу <") +
                TarCB->currentText() + Str(">?")))
        return;
    RoundJobPrices(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJob();
}

void TJobsForm::SetValidUntil()
{
    const QDate date = QDate::fromString(ValidE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
        ShowWarning(Str("Неверная дата: ") + ValidE->text());
        return;
    }
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() || !AskYes(Str("Проставить дату действия для всех выделенных услуг <") +
                                  ValidE->text() + Str(">?")))
        return;
    SetJobsValidUntil(RequireMainDatabase(), jobs, date);
    InitRefreshJob();
}

void TJobsForm::GroupToHeader()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const TPreDM* pre = PreDM();
    HeaderFromGroup(RequireMainDatabase(), group, TarCB->currentData().toLongLong(),
                    pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    InitRefreshJob();
}

void TJobsForm::Print(bool converted)
{
    TJobsPrintOptions o;
    o.Converted = converted;
    o.CurrencyDenote = CurCB->currentText();
    o.WithNorms = WithNormsChk->isChecked();
    o.SmallFont = SmallFontChk->isChecked();
    o.MatsColumn = MatsChk->isChecked();
    o.TotalColumn = TotalChk->isChecked();
    o.UetColumn = UetChk->isChecked();
    TDatabase& db = RequireMainDatabase();
    o.OrgName = OurOrganisationName(db);
    o.SearchModeText = SearchModeCB->currentText();
    o.SearchText = SearchE->text();
    o.TariffText = TarChk->isChecked() ? TarCB->currentText() : QStringLiteral("-");
    const TNavigatorState& nav = NavigatorState();
    o.DivisionText = nav.ByDiv && !nav.CurDivName.isEmpty() ? nav.CurDivName : QStringLiteral("-");
    o.RoomText =
        RoomChk->isChecked() && !RoomE->text().isEmpty() ? RoomE->text() : QStringLiteral("-");
    if (!TabQuery->Active())
        InitRefreshJob();
    const TReportDocument document = BuildJobsReport(db, *TabQuery, o);
    auto preview = CreateReportPreview(document, this);
    ShowModal(preview.get());
}

bool TJobsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        TQuery* q = watched == JliGrid->viewport() ? TabJliQuery : TabQuery;
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (q->Active() && !q->IsEmpty() && dy != 0) {
            if (dy > 0)
                q->Prior();
            else
                q->Next();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TJobsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    CardsView->doItemsLayout();
}

void TJobsForm::SetCardRows(int rows)
{
    CardRows = std::max(1, rows);
    CardRowsL->setText(QString::number(CardRows));
    CardsView->doItemsLayout();
}

QStringList TJobsForm::CardLines(int row) const
{
    const auto v = [this, row](const char* field) {
        const int c = TabQuery->FindFieldIndex(QLatin1String(field));
        return c < 0 ? QVariant() : TabQuery->Value(row, c);
    };
    QString first = v("JOB_TYPE").toString() + QStringLiteral("   ") + v("JOB_DENOTE").toString() +
                    QStringLiteral("   ID: ") + v("JOB_NO").toString();
    const QVariant cost = v("JPR_COST");
    if (!cost.isNull())
        first += QStringLiteral("   ") + QString::number(cost.toDouble(), 'f', 2) +
                 QStringLiteral(" ") + v("CUR_DENOTE").toString();
    const QVariant valid = v("JOB_VALID");
    if (!valid.isNull())
        first += Str("   Действ. до: ") + valid.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return {first, v("JOB_NAME").toString()};
}

void TJobsForm::InitRefreshJsf()
{
    if (!RequireMainDatabase().TableExists(QStringLiteral("STUFF")))
        return;
    TabJsfQuery->Close();
    TabJsfQuery->SetParam(QStringLiteral("JOB_NO"), CurrentJob());
    TabJsfQuery->Open();
    ShowOnly(JsfGrid, TabJsfQuery,
             {{QStringLiteral("STUFF_NAME"), Str("Материал")},
              {QStringLiteral("STF_QNT"), Str("К-во")},
              {QStringLiteral("UNIT_DENOTE"), Str("Ед")}},
             qobject_cast<TQueryModel*>(JsfGrid->model()), QStringLiteral("STUFF_NAME"));
}

void TJobsForm::TakeNorms()
{
    // Each click remembers the current item; the copy works while the button stays pressed.
    NormsSourceNo = CurrentJob();
    NormsSourceName = NormsSourceNo != 0
                          ? TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString()
                          : QString();
}

void TJobsForm::CopyNorms()
{
    const qint64 target = CurrentJob();
    if (!TakeNormsBtn->isChecked() || NormsSourceNo == 0 || target == 0) {
        Dialogs().Beep();
        return;
    }
    if (target == NormsSourceNo) {
        ShowWarning(Str("Нормы расхода копируются в другую услугу."));
        return;
    }
    const QString targetName = TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString();
    if (Dialogs().Question(
            GetMes(1321) + targetName + GetMes(1322) + NormsSourceName + QStringLiteral(">?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok) {
        Dialogs().Beep();
        return;
    }
    CopyJobNorms(RequireMainDatabase(), NormsSourceNo, target);
    InitRefreshJob();
    InitRefreshJsf();
}

void TJobsForm::InsertJsl()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    TJslRecord norm;
    norm.JobNo = job;
    norm.TrfNo = TarCB->currentData().toLongLong();
    TJslForm form(norm, TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString(), this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    InitRefreshJsl();
    TabJslQuery->Locate(QStringLiteral("JSL_NO"), norm.No);
}

void TJobsForm::UpdateJsl()
{
    if (!TabJslQuery->Active() || TabJslQuery->IsEmpty())
        return;
    TJslRecord norm = ReadSalaryNorm(
        RequireMainDatabase(), TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt());
    if (norm.No == 0)
        return;
    TJslForm form(norm, TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString(), this);
    if (ShowModal(&form) == QDialog::Accepted)
        InitRefreshJsl();
}

void TJobsForm::DeleteJsl()
{
    if (!TabJslQuery->Active() || TabJslQuery->IsEmpty())
        return;
    if (!AskYes(Str("Удалить отчисление по группе <") +
                TabJslQuery->FieldByName(QStringLiteral("PLI_NAME")).AsString() + Str(">?")))
        return;
    DeleteSalaryNorm(RequireMainDatabase(),
                     TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt());
    InitRefreshJsl();
}

void TJobsForm::CreateSalaryForGroup()
{
    TCalcJslForm form(this, true);
    ShowModal(&form);
    InitRefreshJsl();
}

void TJobsForm::DeleteSalaryForGroup()
{
    TCalcJslForm form(this, false);
    ShowModal(&form);
    InitRefreshJsl();
}

void TJobsForm::ExportJobs()
{
    if (!TabQuery->Active())
        InitRefreshJob();
    ExportGridTextAsk(JobsGrid, Str("УСЛУГИ"));
}

void TJobsForm::SetGroupsDivision(bool attach)
{
    QList<qint64> groups;
    const int col = TabJliQuery->FindFieldIndex(QStringLiteral("JLI_NO"));
    if (col >= 0)
        for (int row : SelectedRowsInOrder(JliGrid))
            groups << TabJliQuery->Value(row, col).toLongLong();
    if (groups.isEmpty())
        groups << CurrentGroup();
    groups.removeAll(JliUpRowNo);
    groups.removeAll(0);
    if (groups.isEmpty()) {
        ShowMessage(Str("Список для выполнения действия пуст"));
        return;
    }
    const QString div = NavigatorState().CurDivName;
    if (!AskYes(attach ? Str("Прикрепить выделенные записи к подразделению <") + div + Str(">?")
                       : Str("Открепить выделенные записи от подразделения <") + div + Str(">?")))
        return;
    SetJobGroupsDivision(RequireMainDatabase(), groups,
                         attach ? qint64(NavigatorState().CurDivNo) : 0);
    InitRefreshJli();
}

void TJobsForm::SortJobsBy(const QString& field)
{
    JobOrder =
        field == QLatin1String("JOB_DENOTE") ? QStringLiteral("JOB_DENOTE, JOB_NAME") : field;
    InitRefreshJob();
}

void TJobsForm::SortGroupsBy(const QString& field)
{
    if (field != QLatin1String("JLI_CODE") && field != QLatin1String("JLI_NAME"))
        return; // the "+" column has no order of its own
    GroupOrder = field;
    InitRefreshJli();
}

// --- code alignment dialog -----------------------------------------------------------------------

TRangeCodesForm::TRangeCodesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RangeCodesForm"));
    setWindowTitle(Str("Выравнивание кодов"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const auto edit = [this, row](const char* before, const char* name, const char* value) {
        row->addWidget(new QLabel(Str(before), this));
        auto* e = new QLineEdit(QString::fromUtf8(value), this);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(50);
        row->addWidget(e);
        return e;
    };
    LengthE = edit("Дополнить до", "LengthE", "9");
    CharE = edit("символов, добавив", "CharE", "0");
    PosE = edit("в позицию", "PosE", "7");
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// --- group editor --------------------------------------------------------------------------------

TJobListForm::TJobListForm(const TJobGroupRecord& record, QWidget* parent)
    : QDialog(parent), Record(record)
{
    setObjectName(QStringLiteral("JobListForm"));
    setWindowTitle(Str("Группа услуг"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameE = new QLineEdit(record.Name, this);
    NameE->setObjectName(QStringLiteral("JLI_NAMEE"));
    NameE->setMaxLength(128);
    CodeE = new QLineEdit(record.Code, this);
    CodeE->setObjectName(QStringLiteral("JLI_CODEE"));
    CodeE->setMaxLength(10);
    form->addRow(Str("Наименование:"), NameE);
    form->addRow(Str("Код:"), CodeE);
    const auto number = [this](const char* name, qint64 value) {
        QLineEdit* e = ReadOnlyEdit(this, name);
        e->setText(QString::number(value));
        e->setMaximumWidth(100);
        return e;
    };
    IdE = number("JLI_NOE", record.No);
    ParentE = number("JLI_JLI_NOE", record.Parent);
    ChildsE = number("JLI_CHILDSE", record.Childs);
    form->addRow(Str("ID:"), IdE);
    form->addRow(Str("Входит в подгруппу:"), ParentE);
    form->addRow(Str("Содержит подгрупп:"), ChildsE);
    layout->addLayout(form);
    auto* bind = new QGroupBox(Str("Привязка"), this);
    auto* bf = new QFormLayout(bind);
    Binding = AddBindingRows(bf, bind, RequireMainDatabase(), Record.Binding.DivNo,
                             Record.Binding.CabNo, Changed);
    layout->addWidget(bind);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    for (QLineEdit* e : {NameE, CodeE})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed = true; });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (NameE->text().trimmed().isEmpty()) {
            ShowWarning(Str("Введите наименование группы. Для отказа от ввода нажмите \"Отмена\""));
            return;
        }
        const QString code = CodeE->text().trimmed();
        const QString name = NameE->text().trimmed();
        const bool changed =
            Changed || Record.No == 0 || code != Record.Code || name != Record.Name;
        Record.Code = code;
        Record.Name = name;
        if (changed)
            accept();
        else
            done(2);
    });
}

// --- group price dialog ------------------------------------------------------------------------

namespace {

std::optional<double> Coefficient(const QString& text)
{
    return TextToFloat(text);
}

} // namespace

TCalcJobsForm::TCalcJobsForm(TJobsForm* owner, const QString& mode)
    : QDialog(owner), Mode(mode), FOwner(owner)
{
    setObjectName(QStringLiteral("CalcJobsForm"));
    auto* form = new QFormLayout(this);
    const auto tariffs = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        FillCombo(c, QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"),
                  QStringLiteral("TRF_NO"), QStringLiteral("TRF_NAME"), 0);
        return c;
    };
    Trf1CB = tariffs("Trf1CB");
    Trf2CB = tariffs("Trf2CB");
    KE = new QLineEdit(QStringLiteral("1,000"), this);
    KE->setObjectName(QStringLiteral("KE"));
    const auto coefficient = [this, form](const char* check, const char* edit, const char* text) {
        auto* c = new QCheckBox(Str(text), this);
        c->setObjectName(QLatin1String(check));
        c->setChecked(true);
        auto* e = new QLineEdit(QStringLiteral("1,000"), this);
        e->setObjectName(QLatin1String(edit));
        form->addRow(c, e);
        return std::pair{c, e};
    };
    PrcChk = nullptr;
    DocChk = nullptr;
    MedChk = nullptr;
    PrcKE = DocKE = MedKE = nullptr;
    if (mode == QLatin1String("Create")) {
        setWindowTitle(Str("Создание новых цен по образцу"));
        form->addRow(Str("Взять цены по Тарифу 1:"), Trf1CB);
        form->addRow(Str("Создать цены для Тарифа 2:"), Trf2CB);
        form->addRow(Str("*   Коэффициент К:"), KE);
        form->addRow(new QLabel(Str("ЦЕНА ПО ТАРИФУ Т2  =  К  *  ЦЕНА ПО ТАРИФУ Т1"), this));
        RunBtn = new QPushButton(Str("Создать"), this);
    } else if (mode == QLatin1String("Delete")) {
        setWindowTitle(Str("Удаление всех цен по тарифу"));
        form->addRow(Str("Удалить все цены по тарифу:"), Trf1CB);
        RunBtn = new QPushButton(Str("Удалить"), this);
    } else if (mode == QLatin1String("CreateSelected")) {
        setWindowTitle(Str("Создание цен по новому тарифу для выделенных услуг"));
        form->addRow(Str("Создать цены для тарифа:"), Trf2CB);
        form->addRow(Str("*   Коэффициент К:"), KE);
        RunBtn = new QPushButton(Str("Создать"), this);
    } else if (mode == QLatin1String("DeleteSelected")) {
        setWindowTitle(Str("Удаление цен по тарифу для выделенных услуг"));
        form->addRow(Str("Удалить цены по тарифу:"), Trf1CB);
        RunBtn = new QPushButton(Str("Удалить"), this);
    } else {
        setWindowTitle(Str("Изменение цен по тарифу для выделенных услуг"));
        form->addRow(new QLabel(Str("Изменение цен по тарифу <") +
                                    owner->TarCB->currentText().toUpper() +
                                    Str("> для выделенных услуг"),
                                this));
        std::tie(PrcChk, PrcKE) =
            coefficient("PrcChk", "PrcKE", "Изменить стоимость услуг с коэффициентом:");
        std::tie(DocChk, DocKE) =
            coefficient("DocChk", "DocKE", "Изменить начисления врачу с коэффициентом:");
        std::tie(MedChk, MedKE) =
            coefficient("MedChk", "MedKE", "Изменить начисления медсестре с коэффициентом:");
        RunBtn = new QPushButton(Str("Изменить"), this);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(Trf1CB), static_cast<QWidget*>(Trf2CB), static_cast<QWidget*>(KE)})
        if (form->indexOf(w) < 0)
            w->hide(); // not used in this mode
    RunBtn->setObjectName(QStringLiteral("RunBtn"));
    auto* close = new QPushButton(QStringLiteral("OK"), this);
    close->setObjectName(QStringLiteral("OKBtn"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(RunBtn);
    row->addWidget(close);
    form->addRow(row);
    connect(RunBtn, &QPushButton::clicked, this, [this] {
        try {
            RunBtnClick();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TCalcJobsForm::RunBtnClick()
{
    TDatabase& db = RequireMainDatabase();
    const qint64 t1 = Trf1CB->currentData().toLongLong();
    const qint64 t2 = Trf2CB->currentData().toLongLong();
    if (Mode == QLatin1String("Create")) {
        const std::optional<double> k = Coefficient(KE->text());
        if (!k) {
            ShowError(GetMes(1303));
            return;
        }
        const QString refusal = CreateTariffPrices(db, t1, t2, *k);
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return;
        }
        ShowMessage(GetMes(1304) + Trf2CB->currentText() + GetMes(1305));
    } else if (Mode == QLatin1String("Delete")) {
        DeleteTariffPrices(db, t1);
        ShowMessage(GetMes(1306) + Trf1CB->currentText() + GetMes(1307));
    } else if (Mode == QLatin1String("CreateSelected")) {
        const std::optional<double> k = Coefficient(KE->text());
        if (!k) {
            ShowError(GetMes(1303));
            return;
        }
        const int n = CreateSelectedPrices(db, FOwner->SelectedJobs(),
                                           FOwner->TarCB->currentData().toLongLong(), t2, *k);
        ShowMessage(Str("Создано цен: %1").arg(n));
    } else if (Mode == QLatin1String("DeleteSelected")) {
        const QList<qint64> jobs = FOwner->SelectedJobs();
        if (jobs.isEmpty() ||
            Dialogs().Question(Str("Удалить цены по тарифу <") + Trf1CB->currentText() +
                                   Str("> для выделенных услуг?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
            return;
        const int n = DeleteSelectedPrices(db, jobs, t1);
        ShowMessage(Str("Удалено цен: %1").arg(n));
    } else {
        const QList<qint64> rows = FOwner->SelectedPriceRows();
        if (rows.isEmpty()) {
            ShowMessage(Str("Не выделено ни одной услуги для пересчета. Чтобы выделить услуги, "
                            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                            "клавиатуры."));
            return;
        }
        const auto k = [](QCheckBox* c, QLineEdit* e) {
            return c->isChecked() ? Coefficient(e->text()) : std::optional<double>(1.0);
        };
        const std::optional<double> prc = k(PrcChk, PrcKE), doc = k(DocChk, DocKE),
                                    med = k(MedChk, MedKE);
        if (!prc || !doc || !med) {
            ShowWarning(Str("Неверный коэффициент."));
            return;
        }
        if (Dialogs().Question(Str("Пересчитать цены для выделенных в списке услуг?"),
                               QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        UpdateSelectedPrices(db, rows, *prc, *doc, *med);
    }
    FOwner->InitRefreshJob();
}

// --- group picker --------------------------------------------------------------------------------

TJliSelForm::TJliSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JliSelForm"));
    setWindowTitle(Str("Выбор группы товаров и услуг"));
    auto* layout = new QVBoxLayout(this);
    CaptionL = new QLabel(this);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    PathL = new QLabel(this);
    PathL->setObjectName(QStringLiteral("PathL"));
    PathL->setFrameShape(QFrame::StyledPanel);
    Query = new TQuery(&RequireMainDatabase(), this);
    Grid = MakeGrid(this, "JliGrid");
    auto* model = new TQueryModel(Query, this);
    model->AttachView(Grid);
    // "Поиск данных" reads the groups again; "Цвет" paints each group in its division's colour.
    auto* bar = new QHBoxLayout;
    SearchBtn = new QPushButton(Str("Поиск данных"), this);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    ColourCB = new QCheckBox(Str("Цвет"), this);
    ColourCB->setObjectName(QStringLiteral("ColourCB"));
    ColourCB->setToolTip(Str("Выделять цветом подразделения"));
    ColourCB->setChecked(true);
    bar->addWidget(SearchBtn);
    bar->addWidget(ColourCB);
    bar->addStretch();
    layout->addLayout(bar);
    Grid->setItemDelegate(DivColourDelegate(Query, [this] { return ColourCB->isChecked(); }, this));
    connect(SearchBtn, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(ColourCB, &QCheckBox::clicked, this, [this] { Refresh(); });
    layout->addWidget(CaptionL);
    layout->addWidget(PathL);
    layout->addWidget(Grid, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Grid, &QTableView::doubleClicked, this, [this] { Walk(); });
    connect(Query, &TQuery::CurrentChanged, this,
            [this] { PathL->setText(Nav.PathText(CurrentName())); });
    Refresh();
    resize(460, 520);
}

qint64 TJliSelForm::CurrentKey() const
{
    return Query->Active() && !Query->IsEmpty()
               ? Query->FieldByName(QStringLiteral("JLI_NO")).AsLargeInt()
               : 0;
}

QString TJliSelForm::CurrentName() const
{
    return Query->Active() && !Query->IsEmpty()
               ? Query->FieldByName(QStringLiteral("JLI_NAME")).AsString()
               : QString();
}

void TJliSelForm::Refresh()
{
    const qint64 keep = CurrentKey();
    const TBuiltSql b = BuildJobListsSql(Nav.Level, TJobSearchMode::ByName, {});
    ReopenBuilt(*Query, b, QStringLiteral("JLI_NO"), keep);
    ShowOnly(Grid, Query,
             {{QStringLiteral("PLUS_CALC"), QStringLiteral("+")},
              {QStringLiteral("JLI_NAME"), Str("Наименование")},
              {QStringLiteral("JLI_CODE"), Str("Код")}},
             qobject_cast<TQueryModel*>(Grid->model()), QStringLiteral("JLI_NAME"));
    Grid->viewport()->update();
    CaptionL->setText(Str("Группы - ") + QString::number(Query->RecordCount()));
    OKBtn->setEnabled(!Query->IsEmpty());
    PathL->setText(Nav.PathText(CurrentName()));
}

void TJliSelForm::Walk()
{
    const qint64 key = CurrentKey();
    if (key == 0)
        return;
    if (key != JliUpRowNo) {
        Nav.Enter(key, CurrentName());
    } else {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"));
        q.SetParam(QStringLiteral("JliNo"), Nav.Parent);
        q.Open();
        Nav.Up(q.Eof() ? 0 : q.Fields(0).AsLargeInt());
    }
    Refresh();
}

void TJliSelForm::TryAccept()
{
    if (CurrentKey() <= 0) {
        ShowMessage(Str("Выберите группу."));
        return;
    }
    accept();
}

bool PickJobGroup(qint64& key, QString& name, QWidget* parent)
{
    TJliSelForm form(parent);
    if (ShowModal(&form) != QDialog::Accepted || form.CurrentKey() <= 0)
        return false;
    key = form.CurrentKey();
    name = form.CurrentName();
    return true;
}

// --- import dialog -------------------------------------------------------------------------------

TImpJobsForm::TImpJobsForm(qint64 selectedGroup, QWidget* parent)
    : QDialog(parent), FSelectedGroup(selectedGroup)
{
    setObjectName(QStringLiteral("ImpJobsForm"));
    setWindowTitle(Str("Импорт справочника услуг и товаров из файла MS Excel"));
    auto* form = new QFormLayout(this);
    auto* fileRow = new QHBoxLayout;
    FileE = new QLineEdit(this);
    FileE->setObjectName(QStringLiteral("FileE"));
    auto* fileBtn = new QPushButton(QStringLiteral("..."), this);
    fileBtn->setObjectName(QStringLiteral("FileBtn"));
    fileRow->addWidget(FileE, 1);
    fileRow->addWidget(fileBtn);
    form->addRow(Str("Файл Excel:"), fileRow);
    SheetE = new QLineEdit(QStringLiteral("1"), this);
    SheetE->setObjectName(QStringLiteral("SheetE"));
    form->addRow(Str("Лист:"), SheetE);
    auto* rows = new QHBoxLayout;
    FirstE = new QLineEdit(QStringLiteral("3"), this);
    FirstE->setObjectName(QStringLiteral("FirstE"));
    LastE = new QLineEdit(QStringLiteral("38"), this);
    LastE->setObjectName(QStringLiteral("LastE"));
    rows->addWidget(FirstE);
    rows->addWidget(new QLabel(Str("по:"), this));
    rows->addWidget(LastE);
    form->addRow(Str("Обработать строк с:"), rows);
    TarCB = new QComboBox(this);
    TarCB->setObjectName(QStringLiteral("TarCB"));
    TarCB->addItem(QString(), 0);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"));
        for (q.Open(); !q.Eof(); q.Next())
            TarCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    }
    form->addRow(Str("По тарифу:"), TarCB);
    CodeGroupChk = new QCheckBox(Str("Код услуги = Код услуги + Код Группы"), this);
    CodeGroupChk->setObjectName(QStringLiteral("CodeGroupChk"));
    AttachChk = new QCheckBox(Str("Прикрепить к существующей (выделенной) группе"), this);
    AttachChk->setObjectName(QStringLiteral("AttachChk"));
    form->addRow(CodeGroupChk);
    form->addRow(AttachChk);
    RowL = new QLabel(this);
    RowL->setObjectName(QStringLiteral("RowL"));
    RowL->setWordWrap(true);
    form->addRow(RowL);
    auto* buttons = new QHBoxLayout;
    ImportBtn = new QPushButton(Str("Импорт..."), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    auto* exitBtn = new QPushButton(Str("&Выход"), this);
    exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    buttons->addStretch(1);
    buttons->addWidget(ImportBtn);
    buttons->addWidget(exitBtn);
    form->addRow(buttons);
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(fileBtn, &QPushButton::clicked, this, [this] {
        const QString name = Dialogs().OpenFileName(
            Str("Файл Excel"), FileE->text(), Str("Excel files (*.xls *.xlsx);;All files (*)"));
        if (!name.isEmpty())
            FileE->setText(name);
    });
    resize(560, 300);
}

void TImpJobsForm::ImportBtnClick()
{
    bool okFirst = false, okLast = false;
    TJobsImportOptions o;
    o.FirstRow = FirstE->text().trimmed().toInt(&okFirst);
    o.LastRow = LastE->text().trimmed().toInt(&okLast);
    if (!okFirst || !okLast || o.FirstRow < 1) {
        ShowWarning(Str("Номера строк должны быть целыми числами."));
        return;
    }
    o.TariffNo = TarCB->currentData().toLongLong();
    const TPreDM* pre = PreDM();
    o.CurrencyNo = pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
    o.CodePlusGroup = CodeGroupChk->isChecked();
    o.AttachToSelected = AttachChk->isChecked();
    o.SelectedGroup = FSelectedGroup;
    if (o.AttachToSelected && o.SelectedGroup <= 0) {
        ShowWarning(Str("Выберите группу, к которой прикрепляются услуги."));
        return;
    }
    try {
        RowL->setText(RunJobsImport(RequireMainDatabase(), FileE->text(), SheetE->text(), o));
    } catch (const EDatabaseError& error) {
        ShowError(error.Message);
    }
}
