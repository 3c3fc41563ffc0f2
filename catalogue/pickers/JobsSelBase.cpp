/*
 * Builds and runs the common part of a services picker: a group tree, a services grid, and the
 * filters that decide what each of them lists. Control signals lead to RefreshGroups, RefreshJobs
 * or both; groups load first because the services filter reads the current group. Grid rows are
 * tied to FGroups and FJobs by index alone, so each grid must be filled in the order of its list.
 * The constructor makes the widgets, PlaceParts lays them out, and the first showEvent sets the
 * starting filters and loads both lists. Refreshes started by signals go through Guarded, so a
 * database error becomes a message.
 */
#include "catalogue/pickers/JobsSelBase.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

} // namespace

QString TariffNameOf(TDatabase& db, qint64 tariffNo)
{
    // Zero stands for "every tariff" and is answered without a query, so SetTariff(0) needs no
    // Guarded around it.
    if (tariffNo == 0)
        return {};
    TQuery q(&db);
    q.SetSql(QStringLiteral("select TRF_NAME from TARIFFS where TRF_NO = :TrfNo"));
    q.SetParam(QStringLiteral("TrfNo"), tariffNo);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

TJobsPickForm::TJobsPickForm(TDatabase& db, bool single, QWidget* parent)
    : QDialog(parent), FDb(db), FSingle(single)
{
    // Comes before MakeSearchPieces so that the built-in search mode texts are registered by the
    // time the search controls are made.
    AddJobsPickMessages();
    // Top bar: search, group, tariff, validity.
    TopBar = new QHBoxLayout;
    // The modes go in as the integers of TPickSearchMode, and Filter casts the combo's current
    // data back to that type. A mode without its own branch in BuildPickJobsSql adds no text
    // condition.
    MakeSearchPieces(
        this, "УСЛУГИ",
        {int(TPickSearchMode::ByCode), int(TPickSearchMode::ByName), int(TPickSearchMode::All)},
        SearchBtn, SearchE, ModeCB);
    ByGroupChk = new QCheckBox(Str("По группе:"), this);
    ByGroupChk->setObjectName(QStringLiteral("ByGroupChk"));
    // The single picker starts limited to a group. The set picker starts without that limit, and
    // showEvent may tick the box from OPT_JOB_BY_GRP.
    ByGroupChk->setChecked(single);
    TrfE = new QLineEdit(this);
    TrfE->setObjectName(QStringLiteral("TrfE"));
    // The user cannot type here: the name is set together with FTariff, in SetTariff and
    // PickTariffClick.
    TrfE->setReadOnly(true);
    TrfE->setPlaceholderText(Str("все тарифы"));
    TrfBtn = new QPushButton(QStringLiteral("..."), this);
    TrfBtn->setObjectName(QStringLiteral("TrfBtn"));
    TrfBtn->setToolTip(Str("Выбор тарифа"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit could
    // then press one and open a picker.
    TrfBtn->setAutoDefault(false);
    TrfClearBtn = new QPushButton(QStringLiteral("x"), this);
    TrfClearBtn->setObjectName(QStringLiteral("TrfClearBtn"));
    TrfClearBtn->setToolTip(Str("Все тарифы"));
    TrfClearBtn->setAutoDefault(false);
    ValidChk = new QCheckBox(Str("Только действующие"), this);
    ValidChk->setObjectName(QStringLiteral("ValidChk"));
    ValidChk->setChecked(true);
    TopBar->addWidget(SearchBtn);
    TopBar->addWidget(SearchE, 1);
    TopBar->addWidget(ModeCB);
    TopBar->addWidget(ByGroupChk);
    TopBar->addWidget(new QLabel(Str("По тарифу:"), this));
    TopBar->addWidget(TrfE);
    TopBar->addWidget(TrfBtn);
    TopBar->addWidget(TrfClearBtn);
    TopBar->addWidget(ValidChk);

    // Groups.
    GroupsPanel = new QWidget(this);
    auto* left = new QVBoxLayout(GroupsPanel);
    left->setContentsMargins(0, 0, 0, 0);
    PathL = new QLabel(QStringLiteral(" > .."), GroupsPanel);
    PathL->setObjectName(QStringLiteral("PathL"));
    PathL->setFrameShape(QFrame::Panel);
    GroupsCaptionL = new QLabel(Str("Группы"), GroupsPanel);
    GroupsGrid = new QTableWidget(0, 2, GroupsPanel);
    GroupsGrid->setObjectName(QStringLiteral("GroupsGrid"));
    GroupsGrid->setHorizontalHeaderLabels({QStringLiteral("+"), Str("Наименование")});
    GroupsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GroupsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GroupsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupsGrid->verticalHeader()->hide();
    GroupsGrid->setColumnWidth(0, 20);
    GroupsGrid->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(PathL);
    left->addWidget(GroupsCaptionL);
    left->addWidget(GroupsGrid, 1);

    // Services.
    JobsCaptionL = new QLabel(Str("Услуги"), this);
    JobsCaptionL->setObjectName(QStringLiteral("JobsCaptionL"));
    JobsGrid = new QTableWidget(0, 5, this);
    JobsGrid->setObjectName(QStringLiteral("JobsGrid"));
    JobsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobsGrid->verticalHeader()->hide();
    JobsGrid->verticalHeader()->setDefaultSectionSize(20);

    // Address.
    AddressBox = new QGroupBox(Str("Адресация"), this);
    auto* address = new QHBoxLayout(AddressBox);
    ByDivChk = new QCheckBox(Str("По подразделению:"), AddressBox);
    ByDivChk->setObjectName(QStringLiteral("ByDivChk"));
    ByDivChk->setChecked(true);
    DivE = new QLineEdit(AddressBox);
    DivE->setObjectName(QStringLiteral("DivE"));
    DivE->setReadOnly(true);
    DivBtn = new QPushButton(QStringLiteral("..."), AddressBox);
    DivBtn->setObjectName(QStringLiteral("DivBtn"));
    DivBtn->setToolTip(Str("Выбор подразделения"));
    DivBtn->setAutoDefault(false);
    ChildChk = new QCheckBox(single ? Str("и нижестоящим") : Str("и ниже"), AddressBox);
    ChildChk->setObjectName(QStringLiteral("ChildChk"));
    ChildChk->setChecked(true);
    ByCabChk = new QCheckBox(Str("По помещению:"), AddressBox);
    ByCabChk->setObjectName(QStringLiteral("ByCabChk"));
    CabCodeE = new QLineEdit(AddressBox);
    CabCodeE->setReadOnly(true);
    CabCodeE->setMaximumWidth(50);
    CabE = new QLineEdit(AddressBox);
    CabE->setObjectName(QStringLiteral("CabE"));
    CabE->setReadOnly(true);
    CabBtn = new QPushButton(QStringLiteral("..."), AddressBox);
    CabBtn->setObjectName(QStringLiteral("CabBtn"));
    CabBtn->setToolTip(Str("Выбор помещения"));
    CabBtn->setAutoDefault(false);
    SearchE->setMinimumWidth(220);
    TrfE->setMinimumWidth(140);
    DivE->setMinimumWidth(160);
    CabE->setMinimumWidth(160);
    for (QPushButton* b : {TrfBtn, TrfClearBtn, DivBtn, CabBtn})
        b->setFixedWidth(28);
    address->addWidget(ByDivChk);
    address->addWidget(DivE, 1);
    address->addWidget(DivBtn);
    address->addWidget(ChildChk);
    address->addSpacing(12);
    address->addWidget(ByCabChk);
    address->addWidget(CabCodeE);
    address->addWidget(CabE, 1);
    address->addWidget(CabBtn);

    // Triggers.
    const auto jobs = [this] { Guarded([this] { RefreshJobs(); }); };
    // The signals are connected last. Connected earlier, the setChecked calls above would start a
    // refresh while the derived picker, which supplies the pure virtual RefreshJobs, is not yet
    // constructed. The search text, its mode, the group box and the validity box affect the
    // services only, so the groups are left alone; each change of the text runs a new query.
    connect(SearchE, &QLineEdit::textChanged, this, jobs);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, jobs);
    connect(ByGroupChk, &QCheckBox::toggled, this, jobs);
    connect(ValidChk, &QCheckBox::toggled, this, jobs);
    connect(SearchBtn, &QPushButton::clicked, this, &TJobsPickForm::InitRefreshAll);
    // The division and room boxes filter the groups as well as the services, so these reload both
    // lists.
    for (QCheckBox* box : {ByDivChk, ChildChk, ByCabChk})
        connect(box, &QCheckBox::toggled, this, &TJobsPickForm::InitRefreshAll);
    connect(TrfBtn, &QPushButton::clicked, this, &TJobsPickForm::PickTariffClick);
    connect(TrfClearBtn, &QPushButton::clicked, this, [this] {
        if (FTariff == 0)
            return;
        SetTariff(0);
        Guarded([this] { RefreshJobs(); });
    });
    connect(DivBtn, &QPushButton::clicked, this, &TJobsPickForm::PickDivClick);
    connect(CabBtn, &QPushButton::clicked, this, &TJobsPickForm::PickCabClick);
    connect(GroupsGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { WalkGroup(row); });
    // A click on a group means the user wants its services. Ticking the box emits toggled, which
    // runs RefreshJobs, so no direct call is needed here.
    connect(GroupsGrid, &QTableWidget::cellClicked, this, [this] {
        if (!ByGroupChk->isChecked())
            ByGroupChk->setChecked(true);
    });
    // RefreshGroups resizes the grid and sets its current cell, which can emit this signal while
    // the rows are half filled. FRefreshing keeps those changes from loading services for a
    // passing row.
    connect(GroupsGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (FRefreshing)
            return;
        ShowPath();
        if (ByGroupChk->isChecked())
            Guarded([this] { RefreshJobs(); });
    });
    // Only the groups are reloaded: RefreshGroups finds the current group again by its key, so a
    // new order alone does not change which services are listed.
    connect(GroupsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        GroupsOrder = col == 0 ? QStringLiteral("JLI_CHILDS") : QStringLiteral("JLI_NAME");
        Guarded([this] { RefreshGroups(); });
    });
}

void TJobsPickForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    // Set before the loading below, so hiding and showing the dialog again keeps the user's
    // filters and lists.
    FShown = true;
    ApplyGridFontStyle(this);
    {
        // The starting values may toggle these boxes, and each toggle would run a refresh with the
        // filters half set. The blockers end with this block, before the one InitRefreshAll below.
        const QSignalBlocker b1(ByDivChk), b2(ByCabChk), b3(ByGroupChk);
        // The helper works on doubles while the form keeps 64-bit keys, so the values pass through
        // locals and are copied back after the call.
        double div = double(DivNo), cab = double(CabNo);
        InitJobDivCabFilter(div, cab, ByDivChk, CabE, DivE, ByCabChk);
        DivNo = qint64(div);
        CabNo = qint64(cab);
        if (!FSingle && PreDM() && PreDM()->TabOptQuery().Active() &&
            !PreDM()->TabOptQuery().IsEmpty() &&
            PreDM()->TabOptQuery().FieldByName(QStringLiteral("OPT_JOB_BY_GRP")).AsInteger() == 1)
            ByGroupChk->setChecked(true);
    }
    // Only the administrator may list the services that are no longer valid.
    ValidChk->setEnabled(IsAdmin);
    // The derived picker's hook runs once the division, room and group filters are set, so it can
    // still change them before the first queries.
    BeforeFirstRefresh();
    InitRefreshAll();
    SearchE->setFocus();
}

// Meant to be called once, by the derived picker: it installs the dialog's layout and hands back
// the two new buttons through the reference parameters. Connecting them is left to the caller.
void TJobsPickForm::PlaceParts(QWidget* middle, const QString& okText, QPushButton*& okBtn,
                               QPushButton*& cancelBtn)
{
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AddressBox, 1);
    okBtn = new QPushButton(okText, this);
    okBtn->setObjectName(QStringLiteral("OKBtn"));
    okBtn->setAutoDefault(false);
    cancelBtn = new QPushButton(Str("О&тмена"), this);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn->setAutoDefault(false);
    bottom->addWidget(okBtn);
    bottom->addWidget(cancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(TopBar);
    layout->addWidget(middle, 1);
    layout->addLayout(bottom);
}

void TJobsPickForm::Guarded(const std::function<void()>& work)
{
    RunShowingErrors(work);
}

void TJobsPickForm::SetTariff(qint64 tariffNo)
{
    FTariff = tariffNo;
    TrfE->setText(TariffNameOf(FDb, tariffNo));
}

void TJobsPickForm::InitRefreshAll()
{
    // The order matters: RefreshGroups decides the current group, which Filter then reads. Both
    // share one Guarded call, so when the groups fail to load the services are not queried.
    Guarded([this] {
        RefreshGroups();
        RefreshJobs();
    });
}

// Reads one level of the tree into FGroups, then rebuilds the grid from it and restores the
// current group. It does not catch database errors, so callers wrap it in Guarded. It does not
// reload the services either; a caller that may have changed the current group does that itself.
void TJobsPickForm::RefreshGroups()
{
    TPickGroupsFilter f;
    f.Level = Nav.Level;
    f.ByDiv = ByDivChk->isChecked();
    f.DivNo = DivNo;
    f.WithChildren = ChildChk->isChecked();
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = GroupsOrder;
    const TBuiltSql b = BuildPickGroupsSql(f);
    // Has to be read before FGroups is cleared, because CurrentGroup looks the key up in that
    // list.
    const qint64 current = CurrentGroup();
    TQuery q(&FDb);
    FGroups.clear();
    for (OpenBuilt(q, b); !q.Eof(); q.Next())
        FGroups << TGroupRow{q.FieldByName(QStringLiteral("JLI_NO")).AsLargeInt(),
                             q.FieldByName(QStringLiteral("JLI_CODE")).AsString(),
                             q.FieldByName(QStringLiteral("JLI_NAME")).AsString(),
                             q.FieldByName(QStringLiteral("JLI_CHILDS")).AsInteger(),
                             q.FieldByName(QStringLiteral("DIV_COLOR")).AsInteger()};
    FRefreshing = true;
    GroupsGrid->setRowCount(int(FGroups.size()));
    // The first row is the fallback when the former group is no longer listed; -1 means there is
    // no row to select. With keys 5, 8, 9 and former group 8, the loop below moves it from 0 to 1.
    int again = FGroups.isEmpty() ? -1 : 0;
    for (int r = 0; r < FGroups.size(); ++r) {
        const TGroupRow& g = FGroups[r];
        // The mark shows that a group can be opened further. The "[..]" row never gets it,
        // whatever its child count.
        auto* plus = new QTableWidgetItem(g.Childs != 0 && g.No != JliUpRowNo ? QStringLiteral("+")
                                                                              : QString());
        auto* name = new QTableWidgetItem(g.Name);
        // Zero means no colour, so such a row keeps the grid's own background. As an example of
        // the byte order, 255 gives pure red and 16711680 (0xFF0000) gives pure blue.
        if (g.Color != 0) {
            // A Windows RGB value: red in the low byte.
            const QColor c(g.Color & 0xFF, (g.Color >> 8) & 0xFF, (g.Color >> 16) & 0xFF);
            plus->setBackground(c);
            name->setBackground(c);
        }
        GroupsGrid->setItem(r, 0, plus);
        GroupsGrid->setItem(r, 1, name);
        if (g.No == current)
            again = r;
    }
    if (again >= 0)
        GroupsGrid->setCurrentCell(again, 1);
    FRefreshing = false;
    GroupsCaptionL->setText(Str("Группы - ") + QString::number(FGroups.size()));
    // Called directly because the signal handler that normally updates the path was held back by
    // FRefreshing.
    ShowPath();
}

qint64 TJobsPickForm::CurrentGroup() const
{
    const int row = GroupsGrid->currentRow();
    // The grid and FGroups can differ in length for a while, since a reload clears the list before
    // it resizes the grid. The range check turns that case, and a grid without a current row, into
    // 0.
    return row >= 0 && row < FGroups.size() ? FGroups[row].No : 0;
}

void TJobsPickForm::WalkGroup(int row)
{
    if (row < 0 || row >= FGroups.size())
        return;
    // A copy, because RefreshGroups below clears FGroups and would leave a reference dangling.
    const TGroupRow g = FGroups[row];
    Guarded([&] {
        // The parent is looked up before Nav changes, so if that query fails the navigator stays
        // on its present level.
        if (g.No == JliUpRowNo)
            Nav.Up(ParentJobGroup(FDb, Nav.Parent));
        else
            Nav.Enter(g.No, g.Name);
        RefreshGroups();
        // The selection change made by RefreshGroups does not reach the signal handler, so the
        // services of the new current group must be loaded here.
        if (ByGroupChk->isChecked())
            RefreshJobs();
    });
}

void TJobsPickForm::ShowPath()
{
    const int row = GroupsGrid->currentRow();
    const QString name = row >= 0 && row < FGroups.size() ? FGroups[row].Name : QString();
    const TNavigatorState& nav = NavigatorState();
    PathL->setText((nav.ByDiv ? QStringLiteral(" ") + nav.CurDivName : QString()) +
                   Nav.PathText(name));
}

// Collects what both pickers share. The treatment standard and the kind boxes keep their defaults,
// which means no such condition, until a derived picker sets them on the result.
TPickJobsFilter TJobsPickForm::Filter() const
{
    TPickJobsFilter f;
    f.Single = FSingle;
    f.ByGroup = ByGroupChk->isChecked();
    f.GroupNo = CurrentGroup();
    f.OnlyValid = ValidChk->isChecked();
    // Validity is judged by the server's time, so a wrong workstation clock does not change the
    // list.
    f.Now = ServerNow();
    f.Mode = TPickSearchMode(ModeCB->currentData().toInt());
    f.Text = SearchE->text();
    f.TariffNo = FTariff;
    f.ByDiv = ByDivChk->isChecked();
    f.DivNo = DivNo;
    f.WithChildren = ChildChk->isChecked();
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = JobsOrder;
    return f;
}

int TJobsPickForm::LoadJobs(const TBuiltSql& b)
{
    // Taken before FJobs is cleared, since CurrentJob reads from that list.
    const TServicePick current = CurrentJob();
    TQuery q(&FDb);
    FJobs.clear();
    OpenBuilt(q, b);
    int again = -1;
    for (; !q.Eof(); q.Next()) {
        FJobs << ReadServicePick(q);
        // A service can appear several times, once per distinct price, and the first match wins:
        // if service 7 is current and now fills rows 3 and 4, the result is 3. The price row
        // chosen before is therefore not remembered.
        if (again < 0 && current.JobNo != 0 && FJobs.last().JobNo == current.JobNo)
            again = int(FJobs.size()) - 1;
    }
    // Without a match the first row becomes current; -1 tells the caller that the list is empty.
    return again >= 0 ? again : (FJobs.isEmpty() ? -1 : 0);
}

TServicePick TJobsPickForm::CurrentJob() const
{
    const int row = JobsGrid->currentRow();
    return row >= 0 && row < FJobs.size() ? FJobs[row] : TServicePick();
}

void TJobsPickForm::PickTariffClick()
{
    QLineEdit shown;
    const double no = PickTariff(&shown);
    // A cancelled pick keeps the tariff shown.
    if (no == 0)
        return;
    // The picker has already supplied the name, so both values are set here directly and
    // SetTariff's query is saved.
    FTariff = qint64(no);
    TrfE->setText(shown.text());
    Guarded([this] { RefreshJobs(); });
}

void TJobsPickForm::PickDivClick()
{
    int ok = 0;
    QLineEdit shown;
    const double no = PickDivision(&shown, ok);
    if (ok == 0 || no == 0)
        return;
    DivNo = qint64(no);
    DivE->setText(shown.text());
    // Ticking the box emits toggled, which reloads both lists. The direct call serves the case
    // where it is already ticked and no signal would come; doing both would load everything twice.
    if (ByDivChk->isChecked())
        InitRefreshAll();
    else
        ByDivChk->setChecked(true);
}

void TJobsPickForm::PickCabClick()
{
    QLineEdit name, code;
    const double no = PickCabinet(&name, &code);
    if (no == 0)
        return;
    CabNo = qint64(no);
    CabE->setText(name.text());
    CabCodeE->setText(code.text());
    // As with the division, either the direct call or the toggled signal reloads the lists, not
    // both.
    if (ByCabChk->isChecked())
        InitRefreshAll();
    else
        ByCabChk->setChecked(true);
}
