/*
 * Builds and runs the price-list window: the group tree and the current item's memberships on the
 * left, the item list as a grid or as cards on the right, and the item's consumption and salary
 * norms below it. The queries are the shared state: when the current row of the group or item
 * query moves, CurrentChanged handlers connected in the constructor refresh what depends on it.
 * Buttons, menus and filters reach the commands through Run, which turns a database error into a
 * message. While FRefreshing is set, the handlers that test it skip their refresh. The item and
 * group lists are first read in showEvent, after the filters have been preset.
 */
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pricelist/JobsFormParts.h"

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
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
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

namespace JobsFormParts {

// Paints a group row of `groups` in its division's colour (DIV_COLOR, when not 0) while `on`.
TCellColourDelegate* DivColourDelegate(TQuery* groups, std::function<bool()> on, QObject* parent)
{
    // The lambda keeps the raw `groups` pointer and reads it at paint time, so the query has to
    // live as long as the delegate. An invalid QColor means that the row gets no division colour.
    return new TCellColourDelegate(
        [groups, on = std::move(on)](const QModelIndex& index, const QStyleOptionViewItem&) {
            if (!on())
                return QColor();
            // Looked up by name on each call, so the colour survives a change of the statement's
            // columns. A missing column counts as 0, the same as a division without a colour; pure
            // black, which is COLORREF 0, therefore cannot be used as a division colour.
            const int col = groups->FindFieldIndex(QStringLiteral("DIV_COLOR"));
            const qint64 colour = col >= 0 ? groups->Value(index.row(), col).toLongLong() : 0;
            return colour != 0 ? ColorRefToQColor(TColorRef(colour)) : QColor();
        },
        parent);
}

// Shared set-up of the window's grids: whole rows are selected because the commands work on
// records, and cells are not edited in place. The last section is not stretched, so the widths set
// later by ShowOnly hold.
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

// Shows the listed fields of an open query in the order given, with their titles, and hides the
// rest. `grid`, `query` and `model` must belong together, because the query's field index is used
// directly as the model's column. A listed field that the statement does not return is skipped.
void ShowOnly(QTableView* grid, TQuery* query, const QList<std::pair<QString, QString>>& columns,
              TQueryModel* model, const QString& stretch)
{
    // Hiding everything first clears what an earlier call left visible, so the result depends on
    // `columns` alone.
    for (int i = 0; i < query->FieldCount(); ++i)
        grid->setColumnHidden(i, true);
    int visual = 0;
    for (const auto& [field, title] : columns) {
        const int index = query->FindFieldIndex(field);
        if (index < 0)
            continue;
        model->SetColumnTitle(field, title);
        grid->setColumnHidden(index, false);
        // moveSection takes visual positions, hence the conversion from the logical index. With
        // the first listed field at logical column 5, that section moves to visual place 0 and
        // keeps logical index 5, so header clicks still map to the right query field. `visual`
        // grows only for fields that were found, which leaves no gaps.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(index),
                                              visual++);
        grid->setColumnWidth(index, field == stretch ? 280 : 72);
    }
    // Keep the current cell on the first shown column, so the grid does not scroll sideways.
    const int first = query->FindFieldIndex(columns.value(0).first);
    // The current cell must name a row that exists, so nothing is set for a closed query or one
    // without a current row.
    if (first >= 0 && query->Active() && query->CurrentRow() >= 0)
        grid->setCurrentIndex(model->index(query->CurrentRow(), first));
    grid->horizontalScrollBar()->setValue(0);
}

// Refills `combo` from a statement on the main database, with `text` shown and `key` kept as the
// item's data. If `select` is not among the keys, the first row stays chosen, because a combo box
// selects the first item added to it when empty; no rows leave it empty.
void FillCombo(QComboBox* combo, const QString& sql, const QString& key, const QString& text,
               qint64 select)
{
    combo->clear();
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(text).AsString(), q.FieldByName(key).AsLargeInt());
    // The key was stored as a 64-bit number and `select` has the same type, so findData compares
    // like with like.
    const int at = combo->findData(select);
    if (at >= 0)
        combo->setCurrentIndex(at);
}

} // namespace JobsFormParts

using namespace JobsFormParts;

namespace {

// The same number as JobsReadOnlyRight in JobsData.h, and the two have to stay equal. Here it
// decides which controls the window offers; the writing routines check the right on their own.
constexpr int ReadOnlyRight = 100045;

// A list of a dictionary read again whenever the user opens it, so that rows added meanwhile in
// another window are offered; the chosen row stays chosen.
class TRereadCombo : public QComboBox
{
public:
    // Keeps the statement without running it, so the list is empty until the first Reread.
    TRereadCombo(const QString& sql, const QString& key, const QString& text, QWidget* parent)
        : QComboBox(parent), FSql(sql), FKey(key), FText(text)
    {}
    void Reread(qint64 select) { FillCombo(this, FSql, FKey, FText, select); }
    // Rereads the list just before it drops down. An empty combo has no current data, which
    // converts to 0. If the chosen row has been deleted meanwhile, FillCombo leaves the first row
    // chosen.
    void showPopup() override
    {
        // Qt calls showPopup from its own event handling, where an exception must not escape, so
        // the error is shown here. The popup opens afterwards in either case.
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
    // The form is both the Qt parent and the source of the texts, the query and the card count, so
    // the delegate cannot outlive what it reads.
    explicit TJobCardDelegate(TJobsForm* form) : QStyledItemDelegate(form), FForm(form) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The card height is the visible height divided by CardRows, but not less than 36 pixels.
        // With 400 pixels, 5 cards are 80 high each; 20 cards would be 20 high, are raised to 36,
        // and the list scrolls. The inner max keeps the divisor from being 0.
        const QWidget* v = FForm->CardsView->viewport();
        return QSize(std::max(100, v->width() - 4),
                     std::max(36, v->height() / std::max(1, FForm->CardRows)));
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The texts and the kind come from the query by row number, not from the model's roles, so
        // the colours of TJobsModel::data have to be repeated here to keep both views alike.
        const QStringList lines = FForm->CardLines(index.row());
        const int typeCol = FForm->TabQuery->FindFieldIndex(QStringLiteral("JOB_TYPE"));
        const QString kind =
            typeCol >= 0 ? FForm->TabQuery->Value(index.row(), typeCol).toString() : QString();
        // The painter is shared by the cards of one repaint; without save and restore the bold
        // font and the red pen would carry over to the next card.
        p->save();
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        const bool grey =
            kind == JobKind::Header || kind == JobKind::Comment || kind == JobKind::Total;
        // Selection wins over the kind: a selected header gets the lightened highlight colour
        // instead of grey.
        p->fillRect(r, option.state & QStyle::State_Selected
                           ? option.palette.highlight().color().lighter(160)
                           : (grey ? QColor(0xF4, 0xF4, 0xF4) : QColor(Qt::white)));
        p->setPen(QColor(Qt::gray));
        p->drawRect(r);
        // An empty row is drawn as a bare frame, so the card keeps its place in the list but shows
        // no code or name.
        if (kind != JobKind::Empty) {
            const QRect text = r.adjusted(6, 3, -6, -3);
            p->setPen(QColor(Qt::black));
            p->drawText(text, Qt::AlignLeft | Qt::AlignTop, lines.value(0));
            QFont f = option.font;
            f.setBold(true);
            p->setFont(f);
            // Set after the first line has been drawn, so a header's code line stays black and its
            // name is red.
            if (kind == JobKind::Header)
                p->setPen(QColor(Qt::red));
            // The name starts one line height plus 2 pixels lower, which leaves room for the first
            // line. The height is that of option.font, the font the first line was drawn in. The
            // name wraps at the card's width, and what does not fit in its height is cut off.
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
    // Parent must take the old Level before Level is overwritten. Starting from level 0, Enter(12)
    // gives Parent 0 and Level 12, and Enter(30) then gives Parent 12 and Level 30, with both
    // names in Path.
    Parent = Level;
    Level = group;
    Path << name;
}

// Goes back one level. The object remembers a single parent, so the caller has to supply the
// parent of the level being returned to: from Level 30 and Parent 12, Up(0) gives Level 12 and
// Parent 0.
void TJobsNav::Up(qint64 upParent)
{
    Level = Parent;
    Parent = upParent;
    // The last name in Path is that of the level being left. removeLast may not be called on an
    // empty list, hence the check.
    if (!Path.isEmpty())
        Path.removeLast();
}

// Joins the division, the levels entered and the current row with " > ". With no division, one
// entered level "А" and current row "Б" the result is " > А > Б"; without a current name the last
// part is "..".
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
    // Changes how a row looks according to its JOB_TYPE. Roles and kinds not handled below fall
    // through to the base model, so services, goods and works look as the query delivers them.
    const TQuery* q = Query();
    if (!q || !index.isValid())
        return TQueryModel::data(index, role);
    // Without a JOB_TYPE column the kind is an empty string, which matches none of the special
    // kinds, and the row is treated as an ordinary item.
    const int typeCol = q->FindFieldIndex(QStringLiteral("JOB_TYPE"));
    const QString kind = typeCol >= 0 ? q->Value(index.row(), typeCol).toString() : QString();
    const QString field = q->FieldName(index.column());
    const bool codeOrName =
        field == QLatin1String("JOB_DENOTE") || field == QLatin1String("JOB_NAME");
    const QColor grey = QColor(0xF4, 0xF4, 0xF4); // COLORREF 16053492
    // An empty row hides its values, the code and the name included. Only the displayed text is
    // blanked; the record behind it keeps its data.
    if (kind == JobKind::Empty) {
        if (role == Qt::DisplayRole)
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(Qt::white);
    } else if (kind == JobKind::Header || kind == JobKind::Comment || kind == JobKind::Total) {
        // Headers and comments show just their code and name, since a price or a date has no
        // meaning for them. A total row keeps its figures, so it is exempt from the blanking.
        if (role == Qt::DisplayRole && kind != JobKind::Total && !codeOrName)
            return {};
        if (role == Qt::BackgroundRole)
            return grey;
        if (role == Qt::ForegroundRole && kind == JobKind::Header)
            return QColor(Qt::red);
        // Headers and totals are bold; a comment shares their grey background but keeps the normal
        // font.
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
    // The constructor builds the controls and connects them, and reads just the tariff and
    // currency combos. Controls get their starting state before their signals are connected, so
    // building the window does not set off refreshes.
    setObjectName(QStringLiteral("JobsForm"));
    setWindowTitle(Str("Услуги"));
    TDatabase* db = &RequireMainDatabase();
    // The queries are children of the form and are created before the models and delegates, which
    // keep plain pointers to them.
    TabQuery = new TQuery(db, this);
    TabJliQuery = new TQuery(db, this);
    TabJblQuery = new TQuery(db, this);
    TabJslQuery = new TQuery(db, this);
    TabJsfQuery = new TQuery(db, this);
    // Norms of one item; JOB_NO has to be bound before opening. The joins are inner, so a norm row
    // is listed only when its material exists and that material has a unit.
    TabJsfQuery->SetSql(QStringLiteral(
        "select N.JOBSTF_NO, N.STF_QNT, S.STUFF_NAME, S.STUFF_PRICE, U.UNIT_DENOTE from JOBSTF N "
        "join STUFF S on (S.STUFF_NO = N.STF_DET_NO) join UNITS U on (U.UNIT_NO = "
        "S.STUFF_UNIT_NO) where (N.JOB_MAS_NO = :JOB_NO) order by S.STUFF_NAME"));
    // The groups that contain the item, found through the membership table: an item placed in
    // three groups gives three rows.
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
    // The order is that of TJobSearchMode, and the text handler below tests the positions: 1 and 3
    // are the two group searches. A new mode inserted in the middle would shift them.
    SearchModeCB->addItems({Str("по наименованию"), Str("по наименованию группы"), Str("по коду"),
                            Str("по коду группы")});
    auto* searchBtn = new QPushButton(Str("Поиск"), this);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    top->addWidget(SearchE, 1);
    top->addWidget(SearchModeCB);
    top->addWidget(searchBtn);
    layout->addLayout(top);

    // Filters; this row and the prints' wrap beside the navigator.
    auto* filters = new TFlowLayout;
    // Makes a filter box and places it in the flow, so the order of the calls is the order on
    // screen. The state is set here, before the box is connected to a refresh.
    const auto check = [this, filters](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(Str(text), this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        filters->addWidget(c);
        return c;
    };
    TarChk = check("TarChk", "Тариф:", true);
    // Created as TRereadCombo, which the cast at the end of the constructor relies on; changing
    // the type here means changing it there.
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
    // The room narrows the group list as well as the items, so both are read again, unlike the
    // kind and tariff boxes, which refresh the items alone.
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
    layout->addLayout(filters);

    auto* prints = new TFlowLayout;
    // Makes a print option. These boxes are not connected to a refresh, as they change nothing in
    // the lists on screen.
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
    prints->addWidget(validBtn);
    prints->addWidget(ValidE);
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
    // Makes a command button for `bar`, which must already have a layout, because the button is
    // added through bar->layout(). The click goes through Run. The hint serves as caption and
    // tooltip; the button is returned so that the caller can set a longer tooltip.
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
    // Both buttons pass the wanted count and leave the lower limit to SetCardRows, so "-" at one
    // card changes nothing.
    connect(lessBtn, &QPushButton::clicked, this, [this] { SetCardRows(CardRows - 1); });
    connect(moreBtn, &QPushButton::clicked, this, [this] { SetCardRows(CardRows + 1); });
    CardBar->hide();
    ViewTabs = new QTabWidget(right);
    ViewTabs->setObjectName(QStringLiteral("ViewTabs"));
    JobsGrid = MakeGrid(right, "JobsGrid");
    JobsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One model serves the grid and the cards, so a refresh of TabQuery reaches both views.
    auto* jobsModel = new TJobsModel(TabQuery, this);
    jobsModel->AttachView(JobsGrid);
    // The codes, dates, figures and titles ("Действ. до") show whole beside the names, which
    // take what they leave; in a narrow window the list scrolls sideways rather than cut them.
    KeepColumnsSizedAndFitted(JobsGrid, QStringLiteral("JOB_NAME"), -1, 420);
    CardsView = new QListView(right);
    CardsView->setObjectName(QStringLiteral("CardsView"));
    CardsView->setModel(jobsModel);
    // A list view shows a single column of the model. Which one does not matter for the text,
    // since the card delegate draws from the whole row.
    CardsView->setModelColumn(0);
    CardsView->setItemDelegate(new TJobCardDelegate(this));
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection made to an earlier one would be lost.
    connect(CardsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // RecNo counts from 1 and model rows from 0, so row 4 is record 5. The comparison
                // also ends the echo: moving the record raises CurrentChanged, whose handler sets
                // the current card again.
                if (index.isValid() && TabQuery->RecNo() != index.row() + 1)
                    TabQuery->SetRecNo(index.row() + 1);
            });
    CardsView->setSelectionMode(QAbstractItemView::SingleSelection);
    CardsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CardsView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ViewTabs->addTab(JobsGrid, Str("Вид 1"));
    ViewTabs->addTab(CardsView, Str("Вид 2"));
    ViewTabs->setCornerWidget(CardBar, Qt::TopRightCorner);
    // Page 1 is the cards; the bar that sets their number has no use beside the grid. It was
    // hidden above because the grid is the first page and no change of page announces that.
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
    // The order of the pages counts: ApplyProfileCaptions sets the text of tab 0, the consumption
    // norms.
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
    // Under the read-only right no menu is created, and so neither are the shortcuts, which exist
    // as actions of these menus. DivColourAct and AutoByGroupAct are also created here, so code
    // that uses them has to check for null.
    if (!readOnly) {
        JobsMenu = new QMenu(this);
        JobsMenu->setObjectName(QStringLiteral("JobsMenu"));
        // Adds one command to a menu and to the grid that owns its key. The grid must hold the
        // action too, because a shortcut works through the widget the action is added to. The
        // context limits the key to focus inside that grid, which lets Insert mean a new item, a
        // new group or a new salary norm depending on where the user is. An empty key sequence
        // means no shortcut.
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
        // CalcPrices tells its operations apart by this word, so the strings here must match the
        // ones it tests.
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
        // The three commands for selected items work on one tariff, so they are available only
        // while the tariff filter is ticked. They have no shortcut, so updating them as the menu
        // opens is enough.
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
        // For scrollable views the position arrives in viewport coordinates, so it is mapped
        // through the viewport; mapping through the grid would put the menu off by the height of
        // the header.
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
        // The delegate asks for the state of this action at each paint, so a repaint is enough and
        // no data are read.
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
    // The bars are built in both modes and hidden here, which keeps the pointers to them valid for
    // the rest of the form.
    GroupBar->setVisible(!readOnly);
    ItemBar->setVisible(!readOnly);
    JslBar->setVisible(!readOnly);
    TakeNormsBtn->setEnabled(!readOnly);
    CopyNormsBtn->setEnabled(!readOnly);
    // Wheel events of a scrollable view arrive at its viewport, so the filter has to sit there and
    // not on the view itself.
    for (QWidget* w : {JliGrid->viewport(), JobsGrid->viewport(), CardsView->viewport()})
        w->installEventFilter(this);
    // Groups in their division's colour.
    JliGrid->setItemDelegate(DivColourDelegate(
        TabJliQuery, [this] { return !DivColourAct || DivColourAct->isChecked(); }, this));

    // Refreshes.
    const auto refreshJobs = [this] {
        // Shared refresh of the item list for the filters below. The flag lets code change a
        // control without each change reading the list again.
        if (!FRefreshing)
            Run([this] { InitRefreshJob(); });
    };
    // Searching by group name or group code changes which groups are listed, so the group list is
    // read; the other two modes concern the items alone.
    connect(SearchE, &QLineEdit::textChanged, this, [this, refreshJobs] {
        const int mode = SearchModeCB->currentIndex();
        if (mode == 1 || mode == 3)
            Run([this] { InitRefreshJli(); });
        else
            refreshJobs();
    });
    connect(searchBtn, &QPushButton::clicked, this, [this] { Run([this] { InitRefreshAll(); }); });
    // F10 reads the items again from anywhere in the window, because the action belongs to the
    // form itself; the search button also reads the groups.
    auto* f10 = new QAction(this);
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    f10->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f10);
    connect(f10, &QAction::triggered, this, [this] { Run([this] { InitRefreshJob(); }); });
    connect(SearchModeCB, &QComboBox::currentIndexChanged, this,
            [this] { Run([this] { InitRefreshAll(); }); });
    // `activated` comes from the user's choice and not from setCurrentIndex, so filling the list
    // does not land here. Choosing a tariff switches its filter on; the flag keeps the box's own
    // handler quiet, and one refresh follows.
    connect(TarCB, &QComboBox::activated, this, [this, refreshJobs] {
        FRefreshing = true;
        TarChk->setChecked(true);
        FRefreshing = false;
        refreshJobs();
    });
    connect(CurCB, &QComboBox::activated, this, refreshJobs);
    for (QCheckBox* c : {TarChk, ValidChk, NormsChk, ServicesChk, GoodsChk, WorksChk, HeadersChk})
        connect(c, &QCheckBox::toggled, this, refreshJobs);
    // "По группе" and "Не включенные в группу" exclude each other. Ticking this box clears the
    // other; unticking it leaves the other as it is, so both can be off and items are then listed
    // regardless of group.
    connect(ByGroupChk, &QCheckBox::toggled, this, [this, refreshJobs](bool on) {
        FRefreshing = true;
        if (on)
            NotInGroupChk->setChecked(false);
        FRefreshing = false;
        refreshJobs();
    });
    // The other half of the pair: ticking this box turns "По группе" off, and unticking turns it
    // back on. The two handlers set each other's box, and the chain ends because `toggled` is
    // emitted only when the state really changes.
    connect(NotInGroupChk, &QCheckBox::toggled, this, [this, refreshJobs](bool on) {
        FRefreshing = true;
        ByGroupChk->setChecked(!on);
        FRefreshing = false;
        refreshJobs();
    });
    connect(JobsGrid, &QTableView::doubleClicked, this, [this] { Run([this] { UpdateJob(); }); });
    // A single click on a card opens the editor, where the grid needs a double click. The record
    // is set first because UpdateJob works on the current one.
    connect(CardsView, &QListView::clicked, this, [this](const QModelIndex& index) {
        TabQuery->SetRecNo(index.row() + 1);
        if (!HasUserFunction(ReadOnlyRight))
            Run([this] { UpdateJob(); });
    });
    // sectionClicked passes the logical index, which equals the query's column even after ShowOnly
    // has moved the sections, so the field name can be looked up directly.
    connect(JobsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        const QString field = TabQuery->FieldName(c);
        Run([this, field] { SortJobsBy(field); });
    });
    connect(JliGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        const QString field = TabJliQuery->FieldName(c);
        Run([this, field] { SortGroupsBy(field); });
    });
    // A click on a group is taken as a wish to see its items. Ticking the box starts the refresh
    // through its own handler. Under the read-only right the action does not exist and the box
    // stays as the user left it.
    connect(JliGrid, &QTableView::clicked, this, [this] {
        if (AutoByGroupAct && AutoByGroupAct->isChecked() && !ByGroupChk->isChecked())
            ByGroupChk->setChecked(true);
    });
    connect(JliGrid, &QTableView::doubleClicked, this, [this] { Run([this] { WalkGroup(); }); });
    // The path names the current group, so it is renewed on each move. The items depend on the
    // current group only under "По группе"; without that filter, walking through the groups reads
    // no items.
    connect(TabJliQuery, &TQuery::CurrentChanged, this, [this] {
        ShowPath();
        if (ByGroupChk->isChecked() && !FRefreshing)
            Run([this] { InitRefreshJob(); });
    });
    // Everything that describes the current item follows from here, whichever way the record was
    // moved: grid, cards, wheel or a refresh. An empty or closed list clears the name.
    connect(TabQuery, &TQuery::CurrentChanged, this, [this] {
        NameL->setText(TabQuery->Active() && !TabQuery->IsEmpty()
                           ? TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString()
                           : QString());
        RefreshMemberships();
        Run([this] {
            InitRefreshJsl();
            InitRefreshJsf();
        });
        // The reverse of the card handler above: record 5 makes card row 4 current. Nothing is
        // done when the card is already right, which stops the two handlers from calling each
        // other without end. RecNo 0 has no card.
        if (TabQuery->Active() && TabQuery->RecNo() > 0 &&
            CardsView->currentIndex().row() != TabQuery->RecNo() - 1)
            CardsView->setCurrentIndex(CardsView->model()->index(TabQuery->RecNo() - 1, 0));
    });

    // Tariffs and currencies, preset from the settings.
    const TPreDM* pre = PreDM();
    // Without settings the key is 0; if no tariff has that key, the first one by name stays
    // chosen.
    static_cast<TRereadCombo*>(TarCB)->Reread(pre ? qint64(pre->TrfNo) : 0);
    // Currency 100 stands in when the settings name none, the same default as
    // TJobsFilter::CurrencyNo.
    FillCombo(CurCB,
              QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"),
              QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"),
              pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    resize(1200, 700);
}

TJobsForm::~TJobsForm() = default;

// Runs a command started by the user or by a signal. EDatabaseError ends the command and is shown;
// the steps after the failing one are skipped, so an error while reading the salary norms also
// leaves the consumption norms unread. Other exceptions pass through.
void TJobsForm::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const EDatabaseError& error) {
        ShowError(error.Message);
    }
}

// Sets the captions that depend on the profile. It runs at each show; FKindPrefix is the beginning
// of the item list's caption, and two profiles also name goods in it.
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
    ShowNavigatorWhenHidden();
    // The rest is done once, at the first show, when the layout has given the grid its real
    // height, from which the number of cards is worked out. Later shows keep the user's filters
    // and position.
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
        // The first read of the lists comes after the room filter, the "По группе" setting and the
        // card count are in place, because the statements depend on the filters.
        Run([this] { InitRefreshAll(); });
    }
    SearchE->setFocus();
}

// Makes the wheel move the current record instead of scrolling the view. It is installed on the
// viewports of the group grid, the item grid and the cards.
bool TJobsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // The item grid and the cards share TabQuery, so only the group grid needs telling apart.
        TQuery* q = watched == JliGrid->viewport() ? TabJliQuery : TabQuery;
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (q->Active() && !q->IsEmpty() && dy != 0) {
            // One event moves one record, however large the turn; only the sign of the angle
            // counts, and up means the previous record.
            if (dy > 0)
                q->Prior();
            else
                q->Next();
        }
        // The event is consumed even when no record moved, such as for an empty list or a sideways
        // turn, so the view does not scroll by itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TJobsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card size is worked out from the viewport, so the list must ask for the sizes again
    // after a resize; otherwise the cards would keep their old height.
    CardsView->doItemsLayout();
}

void TJobsForm::SetCardRows(int rows)
{
    // The count is kept at 1 or more, since sizeHint divides by it. The first show passes the
    // grid's height divided by 48: 500 pixels give 10.4, so 10 cards, and a height under 24 gives
    // 0, which becomes 1.
    CardRows = std::max(1, rows);
    CardRowsL->setText(QString::number(CardRows));
    CardsView->doItemsLayout();
}

// Returns the two texts of a card: the line of details and the name. It reads the given row
// directly and does not move the current record, which would set off refreshes in the middle of
// painting.
QStringList TJobsForm::CardLines(int row) const
{
    // A field the statement does not return gives an invalid QVariant, which reads as an empty
    // string and counts as null, so the optional parts below are left out.
    const auto v = [this, row](const char* field) {
        const int c = TabQuery->FindFieldIndex(QLatin1String(field));
        return c < 0 ? QVariant() : TabQuery->Value(row, c);
    };
    // For kind "У", code "01.02", key 57, cost 1500 and currency "руб" the line becomes "У   01.02
    // ID: 57   1500.00 руб".
    QString first = v("JOB_TYPE").toString() + QStringLiteral("   ") + v("JOB_DENOTE").toString() +
                    QStringLiteral("   ID: ") + v("JOB_NO").toString();
    const QVariant cost = v("JPR_COST");
    // A missing price leaves the amount and the currency out; a price of 0 is not null and is
    // shown as 0.00.
    if (!cost.isNull())
        first += QStringLiteral("   ") + QString::number(cost.toDouble(), 'f', 2) +
                 QStringLiteral(" ") + v("CUR_DENOTE").toString();
    const QVariant valid = v("JOB_VALID");
    // The date is added only for items with a limit; the time of day, if there is one, is dropped.
    if (!valid.isNull())
        first += Str("   Действ. до: ") + valid.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return {first, v("JOB_NAME").toString()};
}
