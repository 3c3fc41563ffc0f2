/*
 * Picks services from the programmes a person is attached to, by adding a programme list to the
 * base service picker. SetRequest stores the person and programme, RefreshProgrammes fills the
 * upper grid from them, and its current row narrows the query run by RefreshJobs. FProgrammes runs
 * parallel to the rows of EncGrid, and CurrentProgramme relies on that to turn a row into a key.
 * SetRequest has to come before the form is shown, because the first refresh already uses its
 * values.
 */
#include "courses/invoice/JobsSep.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The order becomes part of the SQL text, where a parameter cannot stand, so it must equal one of
// the listed strings exactly. Anything else, an empty string included, falls back to number and
// then date.
QString ProgrammesOrder(const QString& order)
{
    static const QStringList allowed{QStringLiteral("ENC_NUMBER, ENC_FROM_DATE"),
                                     QStringLiteral("ENC_NUMBER"), QStringLiteral("ENC_FROM_DATE")};
    return allowed.contains(order) ? order : allowed.first();
}

} // namespace

// Lists the programmes joined to the person through ATTACHMENTS. A nonzero encNo narrows the list
// to that programme; with 0 the condition and its parameter are both left out, so text and
// parameters stay matched.
TBuiltSql BuildProgrammesSql(double perNo, double encNo, const QString& order)
{
    TBuiltSql b;
    QStringList s{QStringLiteral("select ENC_NO, ENC_CNT_NO, ENC_NUMBER, ENC_DATE, ENC_FROM_DATE"),
                  QStringLiteral("from ENCLOSURES, ATTACHMENTS"),
                  QStringLiteral("where (ATT_ENC_NO = ENC_NO) and (ATT_PER_NO = :EncPerNo)")};
    b.Params.insert(QStringLiteral("EncPerNo"), perNo);
    if (encNo != 0) {
        s << QStringLiteral("and (ATT_ENC_NO = :EncNo)");
        b.Params.insert(QStringLiteral("EncNo"), encNo);
    }
    s << QStringLiteral("order by ") + ProgrammesOrder(order);
    b.Sql = s.join(u'\n');
    return b;
}

// Extends the base picker's query instead of repeating it. The filter is taken by value, so the
// switches turned off here do not reach the caller's copy. Without byProgramme the base query is
// returned unchanged.
TBuiltSql BuildProgrammeJobsSql(TPickJobsFilter f, bool byProgramme, qint64 encNo)
{
    f.Single = false;
    if (byProgramme) {
        // The division and room filters are for the whole price list only.
        f.ByDiv = false;
        f.ByRoom = false;
    }
    TBuiltSql b = BuildPickJobsSql(f);
    if (!byProgramme)
        return b;
    // Relies on the base SQL having "from " and "where " at the start of lines, in lower case.
    // "from A" becomes "from A, JOBENC", and the join goes in as a new line right after "where
    // ...", so that line must hold a complete condition. The loop stops there, leaving later where
    // lines untouched.
    QStringList lines = b.Sql.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("from "))) {
            lines[i] += QStringLiteral(", JOBENC");
        } else if (lines[i].startsWith(QStringLiteral("where "))) {
            lines.insert(i + 1, QStringLiteral("and (JBE_ENC_NO = :PickEncNo) and (JBE_JOB_NO = "
                                               "JOB_NO)"));
            break;
        }
    }
    b.Params.insert(QStringLiteral("PickEncNo"), encNo);
    b.Sql = lines.join(u'\n');
    return b;
}

// Four fifths of the screen, with fixed sizes for small ones; width and height are decided
// separately. 1920 x 1080 gives 1536 x 864, while 1366 x 768 gives 1093 x 750, since only the
// height is at its limit.
QSize JobsSepSize(const QSize& screen)
{
    const int h = screen.height() <= 768 ? 750 : int(std::lround(screen.height() * 0.8));
    const int w = screen.width() <= 1024 ? 1020 : int(std::lround(screen.width() * 0.8));
    return {w, h};
}

TJobsSepForm::TJobsSepForm(TDatabase& db, QWidget* parent) : TJobsSetForm(db, parent)
{
    setObjectName(QStringLiteral("JobsSepForm"));
    setWindowTitle(L("Выбор услуг и товаров по программам обслуживания"));
    const QString profile = ProfileCode.trimmed().toUpper();
    ByStdChk->setText(profile == u"KARVELIN" || profile == u"KARVDENT"
                          ? L("По стандарту лечения (диагнозу):")
                          : L("По стандарту обслуживания:"));

    // The programmes above the groups.
    auto* encP = new QWidget(this);
    auto* el = new QVBoxLayout(encP);
    el->setContentsMargins(0, 0, 0, 0);
    ByEncChk = new QCheckBox(L("По программе обслуживания:"), encP);
    ByEncChk->setObjectName(QStringLiteral("ByEncChk"));
    // Checked and disabled, so the user cannot switch to the whole price list here; the unchecked
    // case can be reached from code alone.
    ByEncChk->setChecked(true);
    ByEncChk->setEnabled(false);
    EncCaptionL = new QLabel(encP);
    EncCaptionL->setObjectName(QStringLiteral("EncCaptionL"));
    EncGrid = new QTableWidget(0, 2, encP);
    EncGrid->setObjectName(QStringLiteral("EncGrid"));
    EncGrid->setHorizontalHeaderLabels({L("Номер"), L("Начало")});
    EncGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    EncGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    EncGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EncGrid->verticalHeader()->hide();
    EncGrid->horizontalHeader()->setStretchLastSection(true);
    el->addWidget(ByEncChk);
    el->addWidget(EncCaptionL);
    el->addWidget(EncGrid, 1);
    // Puts a vertical splitter in the place of GroupsPanel, with the programmes above it. The cast
    // gives null when the panel's parent is not a splitter, and the layout is then left alone.
    if (auto* split = qobject_cast<QSplitter*>(GroupsPanel->parentWidget())) {
        auto* left = new QSplitter(Qt::Vertical, split);
        split->insertWidget(0, left);
        left->addWidget(encP);
        left->addWidget(GroupsPanel);
        left->setSizes({150, 400});
    }

    // Moving between cells of one row changes no programme, so the rows are compared. FRefreshing
    // holds back reloads while a refresh is under way.
    connect(EncGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row != previous && !FRefreshing)
            Guarded([this] { RefreshJobs(); });
    });
    // Choosing a programme implies filtering by it. Checking the box emits toggled, and the
    // handler connected to that reloads the services.
    connect(EncGrid, &QTableWidget::cellClicked, this, [this] {
        if (!ByEncChk->isChecked())
            ByEncChk->setChecked(true);
    });
    connect(EncGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        FEncOrder = col == 0 ? QStringLiteral("ENC_NUMBER") : QStringLiteral("ENC_FROM_DATE");
        Guarded([this] { RefreshProgrammes(); });
    });
    connect(SearchBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { RefreshProgrammes(); }); });
    connect(ByEncChk, &QCheckBox::toggled, this, [this] { Guarded([this] { RefreshJobs(); }); });

    // Without a screen 1024 x 768 is assumed, which gives 1020 x 750.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(JobsSepSize(screen ? screen->size() : QSize(1024, 768)));
}

// Must be called before the first refresh, which puts FPerNo and FEncNo into the query. Keys
// arrive as floating-point numbers and are cut to whole ones for the setters. An empty tariff name
// leaves the text of TrfE as SetTariff left it.
void TJobsSepForm::SetRequest(const TProgrammeServicesRequest& request)
{
    FPerNo = request.PerNo;
    FEncNo = request.EncNo;
    SetTariff(qint64(request.TariffNo));
    if (!request.TariffName.isEmpty())
        TrfE->setText(request.TariffName);
    SetDiagnosis(qint64(request.DiagnosisNo));
}

// The base prepares itself first, since RefreshProgrammes ends by loading services with the base's
// filter.
void TJobsSepForm::BeforeFirstRefresh()
{
    TJobsSetForm::BeforeFirstRefresh();
    Guarded([this] { RefreshProgrammes(); });
}

// Rereads the programmes and keeps the current one by key, as sorting may move its row. With keys
// 5, 7, 9 and 7 current, a reversed order still selects 7; if 7 is gone, row 0 is taken, and an
// empty list selects nothing. The key is read first, because it comes from the FProgrammes list
// cleared below.
void TJobsSepForm::RefreshProgrammes()
{
    const qint64 current = CurrentProgramme();
    TQuery q(&FDb);
    OpenBuilt(q, BuildProgrammesSql(FPerNo, FEncNo, FEncOrder));
    FProgrammes.clear();
    for (; !q.Eof(); q.Next())
        FProgrammes.append({qint64(q.FieldByName(QStringLiteral("ENC_NO")).AsFloat()),
                            q.FieldByName(QStringLiteral("ENC_NUMBER")).AsString(),
                            q.FieldByName(QStringLiteral("ENC_FROM_DATE")).AsDateTime().date()});
    {
        // Filling the grid and moving its current cell would each start RefreshJobs through
        // currentCellChanged. Signals are blocked for this scope and the services are loaded once
        // at the end.
        const QSignalBlocker block(EncGrid);
        EncGrid->setRowCount(int(FProgrammes.size()));
        int again = FProgrammes.isEmpty() ? -1 : 0;
        for (int r = 0; r < FProgrammes.size(); ++r) {
            const TProgramme& p = FProgrammes[r];
            EncGrid->setItem(r, 0, new QTableWidgetItem(p.Number));
            EncGrid->setItem(r, 1,
                             new QTableWidgetItem(p.From.toString(QStringLiteral("dd.MM.yyyy"))));
            if (p.No == current)
                again = r;
        }
        if (again >= 0)
            EncGrid->setCurrentCell(again, 0);
    }
    EncCaptionL->setText(L("Программы обслуживания - ") + QString::number(FProgrammes.size()));
    RefreshJobs();
}

// Returns 0 when no row is current (row -1) or the row lies outside FProgrammes. Rows must stay in
// list order, so sorting is done by the query, never by the grid.
qint64 TJobsSepForm::CurrentProgramme() const
{
    const int row = EncGrid->currentRow();
    return row >= 0 && row < FProgrammes.size() ? FProgrammes[row].No : 0;
}

// Runs the combined query and redraws the services. LoadJobs comes first, since it fills the
// Jobs() list the rows are built from, and returns the row to make current again, negative for
// none.
void TJobsSepForm::RefreshJobs()
{
    TPickJobsFilter f = Filter();
    f.ByStandard = ByStdChk->isChecked();
    f.DiagnosisNo = Diagnosis();
    const int again = LoadJobs(BuildProgrammeJobsSql(f, ByEncChk->isChecked(), CurrentProgramme()));
    // Blocked until the method ends, so change handlers do not run on a half-filled grid. The two
    // memos are therefore set by hand below, after the current cell is restored.
    const QSignalBlocker block(JobsGrid);
    JobsGrid->clearContents();
    JobsGrid->setRowCount(int(Jobs().size()));
    for (int r = 0; r < Jobs().size(); ++r) {
        const TServicePick& p = Jobs()[r];
        // Costs are shown with two decimals, 12.5 as "12.50"; a service without a valid date gets
        // an empty cell.
        const QStringList cells{p.Denote, p.Name, QString::number(p.Cost, 'f', 2),
                                p.Valid.isValid() ? p.Valid.toString(QStringLiteral("dd.MM.yyyy"))
                                                  : QString()};
        for (int c = 0; c < cells.size(); ++c)
            JobsGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (again >= 0)
        JobsGrid->setCurrentCell(again, 0);
    NotesMemo->setPlainText(CurrentJob().Notes);
    NameMemo->setPlainText(CurrentJob().Name);
}

// Runs the form modally and returns false without touching rows unless it ends with 1, the value
// of QDialog::Accepted. After that, success depends on TakeResult.
bool RunProgrammeServicesPicker(const TProgrammeServicesRequest& request,
                                QList<TServiceSetRow>& rows)
{
    TJobsSepForm form(RequireMainDatabase());
    form.SetRequest(request);
    if (ShowModal(&form) != 1)
        return false;
    return form.TakeResult(rows);
}

// Hands over the picker as a function, so its callers need not know the form. It has to run before
// the picker is first asked for.
void RegisterProgrammeServices()
{
    RegisterProgrammeServicesPicker(RunProgrammeServicesPicker);
}
