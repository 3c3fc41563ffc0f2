// The price list window: its filter, current and selected rows, and refreshing its lists.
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
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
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

using namespace JobsFormParts;

// Gathers the state of the window's controls into one value, so both list refreshes work from the
// same snapshot. The group comes from the cursor of the group list, not from a control, so that
// list has to be up to date before a filter for the jobs is taken.
TJobsFilter TJobsForm::Filter() const
{
    TJobsFilter f;
    // A combo with nothing chosen yields an invalid QVariant, which toLongLong turns into 0; the
    // tariff below behaves the same way.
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
    // The combo's positions are tied to the modes here: 1 is group name, 2 is code, 3 is group
    // code. Position 0 falls through to the search by name, and so does -1, an empty choice.
    // Reordering the combo's items means changing this mapping too.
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

// Returns 0 when the list is closed or has no rows; callers use 0 as "no job", so it must not be
// taken for a key.
qint64 TJobsForm::CurrentJob() const
{
    if (!TabQuery->Active() || TabQuery->IsEmpty())
        return 0;
    return TabQuery->FieldByName(QStringLiteral("JOB_NO")).AsLargeInt();
}

// Follows the same convention as CurrentJob, with 0 for no group. The result can also be
// JliUpRowNo, the row that leads one level up, which WalkGroup tells apart from a real group.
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

// Collects job keys in the order of the grid's rows. With no selected rows it falls back to the
// current job, so the result is empty only when there is no current job or the query has no JOB_NO
// column.
QList<qint64> TJobsForm::SelectedJobs() const
{
    QList<qint64> jobs;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JOB_NO"));
    if (col < 0)
        return jobs;
    for (int row : SelectedRowsInOrder(JobsGrid)) {
        const qint64 no = TabQuery->Value(row, col).toLongLong();
        // Several selected rows may carry the same JOB_NO; the job is then returned once, at its
        // first position.
        if (!jobs.contains(no))
            jobs << no;
    }
    if (jobs.isEmpty() && CurrentJob() != 0)
        jobs << CurrentJob();
    return jobs;
}

// Returns keys of price rows rather than jobs. Unlike SelectedJobs it has no fallback to the
// current row and does not sort the selection, so callers must not rely on its order.
QList<qint64> TJobsForm::SelectedPriceRows() const
{
    QList<qint64> rows;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JPR_NO"));
    if (col < 0 || !JobsGrid->selectionModel())
        return rows;
    for (const QModelIndex& i : JobsGrid->selectionModel()->selectedRows()) {
        const QVariant v = TabQuery->Value(i.row(), col);
        // A row whose JPR_NO is null has no price record to name, so it is left out instead of
        // becoming key 0.
        if (!v.isNull() && !rows.contains(v.toLongLong()))
            rows << v.toLongLong();
    }
    return rows;
}

void TJobsForm::InitRefreshAll()
{
    // Groups go first: the job filter reads CurrentGroup, and reopening the groups can change
    // which one is current.
    InitRefreshJli();
    InitRefreshJob();
}

void TJobsForm::InitRefreshJob()
{
    // The key has to be read before the query is reopened, since the cursor's old position is lost
    // then.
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
    // The caption is the prefix, " - " and the count; a prefix that ends with a dash of its own
    // takes no second one, so that no empty part shows ("Услуги и товары - 12", not
    // "Услуги и товары -  - 12").
    const QString trimmed = prefix.trimmed();
    const QString head =
        trimmed.endsWith(u'-') ? trimmed + u' ' : prefix + QStringLiteral(" - ");
    JobsCaptionL->setText(head + QString::number(TabQuery->RecordCount()));
    // The reopened list may stand on another job, so the groups shown for the current job are read
    // again.
    RefreshMemberships();
}

void TJobsForm::InitRefreshJli()
{
    const qint64 keep = CurrentGroup();
    const TJobsFilter f = Filter();
    // The division and room conditions are joined into one filter. Lines and parameters are merged
    // as a pair, because a condition without its bound value could not run.
    TSqlFilter top = MainDivFilter(QStringLiteral("JLI_DIV_NO"));
    const TSqlFilter room =
        CheckedFilter(QStringLiteral("JLI_CAB_NO"), RoomChk->isChecked(), qint64(RoomNo));
    top.Lines << room.Lines;
    top.Params.insert(room.Params);
    const TBuiltSql b = BuildJobListsSql(Nav.Level, f.SearchMode, f.SearchText, GroupOrder, top);
    // The flag is up only while the query is reopened and its cursor may move by itself; captions
    // and path are set after it is down.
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

// Reads the current job and the tariff controls, so it belongs after the job list has settled on a
// row. A database with no PERLISTS table leaves the grid untouched.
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
    // RoomNo is stored before the box is ticked, because Filter reads both and a handler of the
    // box would run at once.
    RoomNo = room;
    // Ticking a box that is already ticked emits no signal, so a change of room alone needs this
    // explicit refresh.
    if (RoomChk->isChecked())
        InitRefreshAll();
    else
        RoomChk->setChecked(true);
}

void TJobsForm::RefreshMemberships()
{
    // The statement stays the same and only its parameter changes, so the query is closed, given
    // the job and opened again. With no current job the parameter is 0.
    TabJblQuery->Close();
    TabJblQuery->SetParam(QStringLiteral("JOB_NO"), CurrentJob());
    TabJblQuery->Open();
    ShowOnly(JblGrid, TabJblQuery,
             {{QStringLiteral("JLI_NAME"), Str("Наименование")},
              {QStringLiteral("JLI_CODE"), Str("Код")}},
             qobject_cast<TQueryModel*>(JblGrid->model()), QStringLiteral("JLI_NAME"));
}

// Opens the current group as the new level, or climbs one level when the current row is the "up"
// row.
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
    // The level being left is remembered before Nav changes, so the cursor can be put back on it
    // in the list above.
    const qint64 left = Nav.Level;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"));
    q.SetParam(QStringLiteral("JliNo"), Nav.Parent);
    q.Open();
    // Nav.Up needs the parent of the level being returned to. With group 25 open inside top group
    // 10, Nav.Parent is 10, its JLI_JLI_NO is 0, and 0 is passed; a missing row gives 0 as well.
    Nav.Up(q.Eof() ? 0 : q.Fields(0).AsLargeInt());
    InitRefreshJli();
    TabJliQuery->Locate(QStringLiteral("JLI_NO"), left);
    // InitRefreshJli has already shown a path, but Locate then moved the current group, whose name
    // is part of it.
    ShowPath();
}

// Needs the STUFF table, and does nothing without it. It keeps no row: the materials are simply
// read anew for the current job.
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

void TJobsForm::SortJobsBy(const QString& field)
{
    // Sorting by code adds the name as a second key, so jobs with equal codes come in a steady
    // order.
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
