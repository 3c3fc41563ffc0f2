/*
 * Lets a user pick a tooth on a drawn jaw and add services for it to a course, one line per click.
 * Free functions map pixels to tooth objects 1 to 32 and back, draw the jaw and build the list
 * query; the form holds the course, the chosen tooth, the green marks and the last rows read.
 * Activate loads presets and refreshes the list, a jaw click sets the tooth, and a grid click goes
 * through AddJob to the course's callback or the library insert. Open shows the form before
 * calling Activate, and a tooth must be set before AddJob inserts anything.
 */
#include "catalogue/diagnoses/StandardPick.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/ListParts.h"

#include "catalogue/diagnoses/DiasData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

constexpr int ToothWidth = 26;
// Must stay 16 * ToothWidth (16 * 26 = 416): ToothAt clamps to this width, and a larger value
// would give a column past 15, so the upper row would run into the numbers of the lower one.
constexpr int JawWidth = 416;
// Two frames of 72 pixels that share rows 70 and 71: the upper covers 0 to 71, the lower 70 to
// 141.
constexpr int JawHeight = 142;
// "Выбирать по стандарту обслуживания".
constexpr int ByStandardRight = 100008;

// Holds the one registered window for the constructor, destructor and Instance. QPointer becomes
// null by itself once the object is destroyed, so it cannot be left dangling.
QPointer<TJobsSemForm>& TheInstance()
{
    static QPointer<TJobsSemForm> instance;
    return instance;
}

// Stands in for TSemCourse::InsertLine when the course supplies none, so its signature must match
// that callback. It writes to the main database, not to the one given to the form. Failures leave
// as exceptions, which AddJob catches and shows.
qint64 InsertThroughLibrary(const TSemCourse& c, qint64 objNo, qint64 jobNo)
{
    TLibDM* lib = LibDM();
    if (!lib)
        throw std::runtime_error("the shared line insert is not available");
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    double key = 0;
    // The library takes keys as doubles, which hold whole numbers exactly up to 2^53. The new
    // line's key comes back through the first argument, and the commit below is reached only if
    // this call did not throw.
    lib->InsOjb(key, double(c.OrdNo), double(c.PatNo), double(objNo), double(c.OdiNo),
                double(c.DiaNo), double(jobNo), 1, c.LineKO, double(c.CntNo));
    tx.Commit();
    return qint64(key);
}

} // namespace

// Clamping x keeps a click on the border inside columns 0 to 15; y needs no clamp because it
// merely chooses the row. Example: x = 100, y = 100 gives column 100 / 26 = 3 and, being below 68,
// tooth 3 + 17 = 20.
int ToothAt(int x, int y)
{
    const int column = std::clamp(x, 0, JawWidth - 1) / ToothWidth;
    return y <= 68 ? column + 1 : column + 17;
}

// A frame is 25 pixels wide in a step of 26, leaving one pixel free between neighbours. Tooth 20
// starts at (20 - 17) * 26 = 78 and spans (78, 70) to (102, 141). The null rectangle for other
// numbers makes JawPicture draw no frame.
QRect ToothFrame(int n)
{
    if (n >= 1 && n <= 16)
        return QRect(QPoint((n - 1) * ToothWidth, 0), QPoint((n - 1) * ToothWidth + 24, 71));
    if (n >= 17 && n <= 32)
        return QRect(QPoint((n - 17) * ToothWidth, 70), QPoint((n - 17) * ToothWidth + 24, 141));
    return {};
}

// Objects run left to right along each row, while the printed numbers fall towards the middle and
// rise after it, hence two formulas per row. Object 8 gives 19 - 8 = 11, its neighbour 9 gives 12
// + 9 = 21, and object 20 gives 65 - 20 = 45.
int ToothNumber(int tooth)
{
    if (tooth < 1 || tooth > 32)
        return 0;
    if (tooth <= 8)
        return 19 - tooth; // 18..11
    if (tooth <= 16)
        return 12 + tooth; // 21..28
    if (tooth <= 24)
        return 65 - tooth; // 48..41
    return 6 + tooth;      // 31..38
}

// Paints in layers: teeth and numbers, the centre cross, the green marks, then the red frame, so
// the chosen tooth's frame lies on top. Nothing is kept between calls; the caller passes the full
// set of marks each time.
QImage JawPicture(const QRect& frame, const QList<QRect>& marks)
{
    QImage image(JawWidth, JawHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    for (int tooth = 1; tooth <= 32; ++tooth) {
        const bool upper = tooth <= 16;
        const int left = ((tooth - 1) % 16) * ToothWidth;
        const int number = ToothNumber(tooth);
        const int kind = number % 10; // 1-2 incisors, 3 canine, 4-5 premolars, 6-8 molars
        // Half the crown's width. A molar spans cx - 10 to cx + 10, that is left + 2 to left + 22,
        // the same columns as ToothMark, so wider crowns would stick out of their marks.
        const int half = kind >= 6 ? 10 : kind >= 4 ? 8 : 6;
        const int cx = left + 12;
        // Root towards the outer edge, crown towards the middle of the picture.
        const int rootEnd = upper ? 16 : 124;
        const int neck = upper ? 42 : 98;
        const int crownEnd = upper ? 62 : 78;
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(QColor(0xF6, 0xF3, 0xEA));
        if (kind >= 6) {
            // Two roots.
            p.drawPolygon(QPolygon(
                {QPoint(cx - half + 1, neck), QPoint(cx - 4, rootEnd), QPoint(cx - 1, neck)}));
            p.drawPolygon(QPolygon(
                {QPoint(cx + 1, neck), QPoint(cx + 4, rootEnd), QPoint(cx + half - 1, neck)}));
        } else {
            p.drawPolygon(QPolygon(
                {QPoint(cx - half + 2, neck), QPoint(cx, rootEnd), QPoint(cx + half - 2, neck)}));
        }
        // On the lower row the crown ends above the neck (78 against 98), so min and max put the
        // corners in order for both rows.
        p.drawRoundedRect(QRect(QPoint(cx - half, std::min(neck, crownEnd)),
                                QPoint(cx + half, std::max(neck, crownEnd))),
                          4, 4);
        p.setPen(Qt::black);
        const QRect label = upper ? QRect(left, 2, 25, 12) : QRect(left, 127, 25, 12);
        p.drawText(label, Qt::AlignCenter, QString::number(number));
    }
    p.setPen(Qt::red);
    p.drawLine(JawWidth / 2 - 4, 70, JawWidth / 2 + 4, 70);
    p.drawLine(JawWidth / 2, 66, JawWidth / 2, 74);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::darkGreen, 1));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height;
    // taking one off puts the right and bottom lines on the mark's own corners.
    for (const QRect& r : marks)
        p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!frame.isNull()) {
        p.setPen(QPen(Qt::red, 2));
        // The two-pixel pen spreads one pixel to each side of the path, so moving the path in by
        // one keeps the line within the tooth's frame.
        p.drawRect(frame.adjusted(1, 1, -1, -1));
    }
    // Painting ends before the image is returned, so no painter is still active on it when the
    // caller receives it.
    p.end();
    return image;
}

// The frame drawn in by two pixels on each side, exactly the width of the red line, so a tooth
// that is both chosen and marked shows both colours. Tooth 20 gives (80, 72) to (100, 139).
QRect ToothMark(int n)
{
    if (n >= 1 && n <= 16)
        return QRect(QPoint((n - 1) * ToothWidth + 2, 2), QPoint((n - 1) * ToothWidth + 22, 69));
    if (n >= 17 && n <= 32)
        return QRect(QPoint((n - 17) * ToothWidth + 2, 72),
                     QPoint((n - 17) * ToothWidth + 22, 139));
    return {};
}

// Collects the statement line by line and puts each value into Params under the name used in the
// text. The joins are inner ones, so a service without a price row is not listed; with TariffNo 0
// a service can come back several times, which InitRefreshQuery folds into one row.
TBuiltSql BuildSemJobsSql(const TSemFilter& f)
{
    TBuiltSql b;
    QStringList s;
    s << QStringLiteral("select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_NOTES, "
                        "JPR_COST, CURRENCY_NO, CUR_DENOTE, JOB_VALID");
    s << QStringLiteral("from JOBS, JOBPRICES, CURRENCY") +
             (f.ByDiagnosis ? QStringLiteral(", JOBDIA") : QString());
    s << QStringLiteral("where (JPR_JOB_NO = JOB_NO)")
      << QStringLiteral("  and (JPR_CURRENCY_NO = CURRENCY_NO)");
    // An empty JOB_VALID counts as valid without an end. The local clock is used just when the
    // caller gave no valid time.
    if (f.OnlyValid) {
        s << QStringLiteral("and ((JOB_VALID >= :SemNow) or (JOB_VALID is null))");
        b.Params.insert(QStringLiteral("SemNow"),
                        f.Now.isValid() ? f.Now : QDateTime::currentDateTime());
    }
    if (f.ByDiagnosis) {
        s << QStringLiteral("and (JDI_JOB_NO = JOB_NO)")
          << QStringLiteral("and (JDI_DIA_NO = :SemDiaNo)");
        b.Params.insert(QStringLiteral("SemDiaNo"), f.DiagnosisNo);
    }
    if (f.TariffNo != 0) {
        s << QStringLiteral("and (JPR_TRF_NO = :SemTrfNo)");
        b.Params.insert(QStringLiteral("SemTrfNo"), f.TariffNo);
    }
    // Modes 0 and 1 find the text anywhere in the column; any other mode, such as 2 for "*", adds
    // no condition. The name search raises both sides to upper case, the code search takes the
    // text as typed. The backslash in the escape clause has to be the character EscapeLike puts
    // before wildcards.
    if (f.Mode == 0) {
        s << QStringLiteral("and (JOB_DENOTE like :SemText escape '\\')");
        b.Params.insert(QStringLiteral("SemText"),
                        QStringLiteral("%") + EscapeLike(f.Text) + QStringLiteral("%"));
    } else if (f.Mode == 1) {
        s << QStringLiteral("and (UPPER(JOB_NAME) like :SemText escape '\\')");
        b.Params.insert(QStringLiteral("SemText"),
                        QStringLiteral("%") + EscapeLike(f.Text.toUpper()) + QStringLiteral("%"));
    }
    // Adds an equality for a ticked box. The flag alone decides: a ticked box with key 0 still
    // compares the column with 0. Column and parameter names are literals from the calls below;
    // the key travels as a parameter.
    const auto by = [&](bool on, const char* column, const char* param, qint64 value) {
        if (!on)
            return;
        s << QStringLiteral("  and (%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
        b.Params.insert(QLatin1String(param), value);
    };
    by(f.ByService, "JOB_DIS_NO", "SemDisNo", f.ServiceNo);
    by(f.ByDiv, "JOB_DIV_NO", "SemDivNo", f.DivNo);
    by(f.BySubDiv, "JOB_DIP_NO", "SemDipNo", f.SubDivNo);
    by(f.ByRoom, "JOB_CAB_NO", "SemCabNo", f.RoomNo);
    // The order is joined into the text, as a column name cannot be a parameter, so it must be one
    // of these two; anything else falls back to JOB_DENOTE. Both are in the select list, which
    // many databases require when "distinct" is sorted.
    static const QStringList orders{QStringLiteral("JOB_DENOTE"), QStringLiteral("JOB_NAME")};
    s << QStringLiteral("order by ") +
             (orders.contains(f.Order) ? f.Order : QStringLiteral("JOB_DENOTE"));
    b.Sql = s.join(u'\n');
    return b;
}

// --- the window
// -----------------------------------------------------------------------------------

TJobsSemForm::TJobsSemForm(TDatabase& db, const TSemCourse& course, QWidget* parent)
    : QDialog(parent), FDb(db), FCourse(course)
{
    AddDiasMessages();
    setObjectName(QStringLiteral("JobsSemForm"));
    setWindowTitle(Str("Выбор услуг"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Each opening makes a new window; closing frees it, so no hidden copies pile up.
    setAttribute(Qt::WA_DeleteOnClose);
    // Registers the newest window at once, possibly while a closed predecessor still awaits
    // deletion; the destructor allows for that.
    TheInstance() = this;

    auto* top = new QHBoxLayout;
    SearchBtn = new QPushButton(Str("Поиск"), this);
    SearchBtn->setToolTip(Str("Поиск данных     F10"));
    SearchBtn->setAutoDefault(false);
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // The code and name searches are named by their messages (the search goes by the item).
    AddBuiltInMessages({{1338, "по коду"}, {1339, "по наименованию"}});
    // The item order is the search mode: the index goes straight into TSemFilter::Mode, so 0 has
    // to stay the code, 1 the name and 2 "*".
    ModeCB->addItems({GetMes(1338), GetMes(1339), QStringLiteral("*")});
    SelectDefaultSearchMode(ModeCB, Str("УСЛУГИ"), GetMes(1338));
    ValidChk = new QCheckBox(Str("Только действующие"), this);
    ValidChk->setObjectName(QStringLiteral("ValidChk"));
    ValidChk->setChecked(true);
    top->addWidget(SearchBtn);
    top->addWidget(SearchE, 1);
    top->addWidget(ModeCB);
    top->addWidget(ValidChk);

    auto* dia = new QHBoxLayout;
    ByDiaChk = new QCheckBox(Str("План лечения по диагнозу:"), this);
    ByDiaChk->setObjectName(QStringLiteral("ByDiaChk"));
    DiaE = new QLineEdit(this);
    DiaE->setObjectName(QStringLiteral("DiaE"));
    DiaE->setReadOnly(true);
    dia->addWidget(ByDiaChk);
    dia->addWidget(DiaE, 1);

    JawL = new QLabel(this);
    JawL->setObjectName(QStringLiteral("JawL"));
    JawL->setFixedSize(JawWidth, JawHeight);
    // A QLabel has no click signal, so presses on the picture are caught in eventFilter.
    JawL->installEventFilter(this);
    JawL->setCursor(Qt::PointingHandCursor);

    JobsGrid = new QTableWidget(0, 2, this);
    JobsGrid->setObjectName(QStringLiteral("JobsGrid"));
    JobsGrid->setHorizontalHeaderLabels({Str("Код"), Str("Наименование")});
    JobsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobsGrid->verticalHeader()->hide();
    JobsGrid->verticalHeader()->setDefaultSectionSize(20);
    JobsGrid->setColumnWidth(0, 80);
    JobsGrid->horizontalHeader()->setStretchLastSection(true);
    NotesE = new QPlainTextEdit(this);
    NotesE->setReadOnly(true);
    NotesE->setMaximumHeight(44);

    auto* address = new QGridLayout;
    // Takes the two pointers by reference, so each call fills a pair of the form's fields and
    // places it on its grid row.
    const auto filter = [this, address](QCheckBox*& box, QLineEdit*& edit, const char* name,
                                        const char* caption, int row) {
        box = new QCheckBox(Str(caption), this);
        box->setObjectName(QLatin1String(name));
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        address->addWidget(box, row, 0);
        address->addWidget(edit, row, 1);
    };
    filter(ByDisChk, DisE, "ByDisChk", "По службе:", 0);
    filter(ByDivChk, DivE, "ByDivChk", "По отделению:", 1);
    filter(ByDipChk, DipE, "ByDipChk", "По подразделению:", 2);
    filter(ByCabChk, CabE, "ByCabChk", "По кабинету:", 3);
    DivSelBtn = new QPushButton(QStringLiteral("..."), this);
    DivSelBtn->setObjectName(QStringLiteral("DivSelBtn"));
    DivSelBtn->setToolTip(Str("Выбор службы, отделения, подразделения"));
    DivSelBtn->setAutoDefault(false);
    address->addWidget(DivSelBtn, 0, 2);
    CloseBtn = new QPushButton(Str("&Выход"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    address->addWidget(CloseBtn, 3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(dia);
    layout->addWidget(JawL, 0, Qt::AlignHCenter);
    layout->addWidget(JobsGrid, 1);
    layout->addWidget(NotesE);
    layout->addLayout(address);

    // Activate changes several boxes in a row; while its flag is set these signals are ignored and
    // it runs one query itself at the end.
    const auto refresh = [this] {
        if (!FActivating)
            InitRefreshQuery();
    };
    connect(SearchBtn, &QPushButton::clicked, this, refresh);
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, refresh);
    for (QCheckBox* c : {ValidChk, ByDisChk, ByDivChk, ByDipChk, ByCabChk})
        connect(c, &QCheckBox::toggled, this, refresh);
    // Kept out of the loop above because this box also fills or clears the diagnosis text before
    // the list is refreshed.
    connect(ByDiaChk, &QCheckBox::toggled, this, [this, refresh](bool on) {
        DiaE->setText(on ? ReadDia(FDb, FCourse.DiaNo).Text : QString());
        refresh();
    });
    connect(JobsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        FOrder = c == 0 ? QStringLiteral("JOB_DENOTE") : QStringLiteral("JOB_NAME");
        InitRefreshQuery();
    });
    connect(JobsGrid, &QTableWidget::cellClicked, this, [this](int row) { AddJob(row); });
    // Row -1 comes when no cell is current, and then the notes are cleared.
    connect(JobsGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        NotesE->setPlainText(row >= 0 && row < FJobs.size() ? FJobs[row].Notes : QString());
    });
    connect(DivSelBtn, &QPushButton::clicked, this, &TJobsSemForm::PickAddress);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    Paint();
    resize(460, 760);
}

// Stores the picked keys and shows their names. A key that comes back as 0 leaves the earlier one
// in place, so a partial choice does not clear the other fields. No box is ticked here.
void TJobsSemForm::PickAddress()
{
    // One picker of divisions and rooms: its service, division, sub-division and room rows.
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet});
    if (r.Ok) {
        const std::pair<const char*, std::pair<qint64*, QLineEdit*>> keys[] = {
            {"DIS_NO", {&FDisNo, DisE}}, {"DIV_NO", {&FDivNo, DivE}}, {"DIP_NO", {&FDipNo, DipE}}};
        for (const auto& [field, target] : keys) {
            const qint64 key = qint64(r.Number(QLatin1String(field)));
            if (key == 0)
                continue;
            *target.first = key;
            target.second->setText(DivNameOf(FDb, key));
        }
        const qint64 cab = qint64(r.Number(QStringLiteral("CAB_NO")));
        if (cab != 0) {
            FCabNo = cab;
            CabE->setText(r.Text(QStringLiteral("CAB_CODE")) + QStringLiteral(" ") +
                          r.Text(QStringLiteral("CAB_NAME")));
        }
    }
    // Unticked keys do not reach the query, so without a ticked box the list would come out the
    // same.
    if (ByDisChk->isChecked() || ByDivChk->isChecked() || ByDipChk->isChecked() ||
        ByCabChk->isChecked())
        InitRefreshQuery();
}

// Closing only schedules the deletion, so when Open replaces a window the old one is destroyed
// after the new one has registered. Without the comparison it would wipe the new window's entry.
TJobsSemForm::~TJobsSemForm()
{
    if (TheInstance() == this)
        TheInstance() = nullptr;
}

TJobsSemForm* TJobsSemForm::Instance()
{
    return TheInstance().data();
}

// The window deletes itself on close, so the caller must not delete it or keep the pointer past
// that; Instance is the way to reach it later.
TJobsSemForm* TJobsSemForm::Open(TDatabase& db, const TSemCourse& course, QWidget* owner)
{
    if (TJobsSemForm* old = Instance())
        old->close();
    auto* form = new TJobsSemForm(db, course, owner);
    ShowInsideScreen(form); // 760 high: kept inside a 768 screen with its title bar
    form->Activate();
    return form;
}

// The new keys are stored first because Activate reads them for the diagnosis text, the filter and
// the tooth. The box is ticked with signals blocked, leaving the single query to Activate. Green
// marks made so far stay.
void TJobsSemForm::CourseDiagnosisChanged(qint64 odiNo, qint64 diaNo, qint64 objNo)
{
    FCourse.OdiNo = odiNo;
    FCourse.DiaNo = diaNo;
    FCourse.ObjNo = objNo;
    {
        const QSignalBlocker block(ByDiaChk);
        ByDiaChk->setChecked(true);
    }
    Activate();
}

void TJobsSemForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The event comes both on gaining and on losing activation; only the gain reloads. Activate
    // therefore runs many times in a window's life and has to bear repetition.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

// Brings presets, captions, list and tooth in line with the course. Settings fill the division and
// room only while their keys are 0, so a choice made in PickAddress survives later activations.
void TJobsSemForm::Activate()
{
    FActivating = true;
    ApplyGridFontStyle(this);
    if (FCourse.TariffNo != 0)
        setWindowTitle(GetMes(1337) + FCourse.TariffName);
    const TFilterOptions opt = TFilterOptions::FromSettings();
    if (FDivNo == 0 && opt.JobByDiv == 1)
        FDivNo = qint64(opt.DivNo);
    if (FCabNo == 0 && opt.JobByCab == 1)
        FCabNo = qint64(opt.CabNo);
    const std::pair<qint64, QCheckBox*> boxes[] = {
        {FDisNo, ByDisChk}, {FDivNo, ByDivChk}, {FDipNo, ByDipChk}, {FCabNo, ByCabChk}};
    // A key that is set ticks its box, so a preset division filters at once.
    for (const auto& [key, box] : boxes)
        if (key != 0)
            box->setChecked(true);
    DisE->setText(DivNameOf(FDb, FDisNo));
    DivE->setText(DivNameOf(FDb, FDivNo));
    DipE->setText(DivNameOf(FDb, FDipNo));
    if (FCabNo != 0)
        CabE->setText(CabCodeOf(FDb, FCabNo) + QStringLiteral(" ") + CabNameOf(FDb, FCabNo));
    if (FCourse.DiaNo != 0 && ByDiaChk->isChecked())
        DiaE->setText(ReadDia(FDb, FCourse.DiaNo).Text);
    // With this right the diagnosis filter is switched on at each activation. The signal is
    // blocked since the text is filled right here.
    if (HasUserFunction(ByStandardRight)) {
        const QSignalBlocker block(ByDiaChk);
        ByDiaChk->setChecked(true);
        DiaE->setText(ReadDia(FDb, FCourse.DiaNo).Text);
    }
    // Only the administrator may list services that are no longer valid.
    ValidChk->setEnabled(IsAdmin);
    if (!IsAdmin)
        ValidChk->setChecked(true);
    FActivating = false;
    InitRefreshQuery();
    // The tooth of the course's current diagnosis replaces one clicked earlier.
    FTooth = int(FCourse.ObjNo);
    // An ObjNo of 0 removes the frame, and AddJob then asks for a tooth before it adds anything.
    MarkTooth(FTooth);
    SearchE->setFocus();
}

// Turns the controls into a TSemFilter, runs the query and refills the grid, keeping the current
// service selected if it is still listed. FJobs and the grid rows must match index by index, as
// AddJob and the notes look services up by row.
void TJobsSemForm::InitRefreshQuery()
{
    TSemFilter f;
    f.OnlyValid = ValidChk->isChecked();
    f.Now = ServerNow();
    f.ByDiagnosis = ByDiaChk->isChecked();
    f.DiagnosisNo = FCourse.DiaNo;
    f.TariffNo = FCourse.TariffNo;
    f.Mode = ModeCB->currentIndex();
    f.Text = SearchE->text();
    f.ByService = ByDisChk->isChecked();
    f.ServiceNo = FDisNo;
    f.ByDiv = ByDivChk->isChecked();
    f.DivNo = FDivNo;
    f.BySubDiv = ByDipChk->isChecked();
    f.SubDivNo = FDipNo;
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = FCabNo;
    f.Order = FOrder;
    try {
        const TBuiltSql b = BuildSemJobsSql(f);
        const int row = JobsGrid->currentRow();
        // The service's key is remembered, not its row, because the new list may hold it
        // elsewhere.
        const qint64 current = row >= 0 && row < FJobs.size() ? FJobs[row].No : 0;
        TQuery q(&FDb);
        QList<TRow> rows;
        QSet<qint64> seen;
        for (OpenBuilt(q, b); !q.Eof(); q.Next()) {
            const qint64 no = q.FieldByName(QStringLiteral("JOB_NO")).AsLargeInt();
            // Without a tariff a service has a row per price; one click adds one line.
            if (seen.contains(no))
                continue;
            seen.insert(no);
            rows << TRow{no, q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString(),
                         q.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                         q.FieldByName(QStringLiteral("JOB_NOTES")).AsString()};
        }
        // Replaced only after the whole result was read, so an error on the way leaves the old
        // list and grid in step.
        FJobs = rows;
        // Filling the grid would fire currentCellChanged on half-filled rows; with signals
        // blocked, the notes are set by hand below.
        const QSignalBlocker block(JobsGrid);
        const int again = ShowCodeNameRows(JobsGrid, FJobs, current);
        NotesE->setPlainText(again >= 0 ? FJobs[again].Notes : QString());
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

bool TJobsSemForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == JawL && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The label has the picture's exact size, so a position in it is a picture pixel and needs
        // no scaling.
        ChooseTooth(int(e->position().x()), int(e->position().y()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TJobsSemForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshQuery();
        return;
    }
    // Swallowed because QDialog would press its default button on Enter; here it does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TJobsSemForm::ChooseTooth(int x, int y)
{
    FTooth = ToothAt(x, y);
    MarkTooth(FTooth);
}

// Moves the red frame alone; FTooth, which AddJob uses, is set by the callers.
void TJobsSemForm::MarkTooth(int tooth)
{
    FFrame = ToothFrame(tooth);
    Paint();
}

// Inserts the line first and marks the tooth afterwards, so a failed insert leaves no green mark.
// The grid row is checked against FJobs because it comes from the view.
void TJobsSemForm::AddJob(int row)
{
    if (FTooth == 0) {
        ShowMessage(Str("Сначала укажите зуб, затем щелкните на услугу для ее добавления в счет"));
        return;
    }
    if (row < 0 || row >= FJobs.size() || FJobs[row].No == 0)
        return;
    try {
        // The course's own insert is preferred; both take the course, the tooth as object and the
        // service, and return the new line's key.
        const auto insert = FCourse.InsertLine ? FCourse.InsertLine : InsertThroughLibrary;
        const qint64 ojb = insert(FCourse, FTooth, FJobs[row].No);
        if (FCourse.LineAdded)
            FCourse.LineAdded(ojb);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    const QRect mark = ToothMark(FTooth);
    // A second service for the same tooth adds another line but no second mark, so FMarks holds a
    // tooth once.
    if (!mark.isNull() && !FMarks.contains(mark))
        FMarks << mark;
    Paint();
}

// Redraws the whole picture from FFrame and FMarks; it has to be called after either changes, or
// the label keeps the old image.
void TJobsSemForm::Paint()
{
    JawL->setPixmap(QPixmap::fromImage(JawPicture(FFrame, FMarks)));
}
