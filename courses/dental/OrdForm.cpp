/*
 * Turns the general course window into the dental one: Params() gives the base its texts and
 * switches, and the constructor adds the chart tab, the single tooth and the copy toggles and
 * replaces several base commands. The window works on the course module's open lists behind Dm().
 * A command that changes lines refreshes what depends on them and calls Modified(), so that the
 * change is offered for storing. With a copy toggle on, a click on the chart copies the current
 * line to the tooth under the mouse, after which totals and pictures are renewed. Chart and single
 * tooth share one drawing geometry, so it is set again before the single tooth is drawn.
 */
#include "courses/dental/OrdForm.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "catalogue/diagnoses/StandardPick.h"
#include "catalogue/objects/ObjData.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/DentalCourse.h"
#include "courses/dental/DiasSem.h"
#include "courses/dental/OrtEst.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A static inside the function is created on first use, so a printing module may register itself
// at any point of start-up. Until then the function is empty, which HasDentalChartPrint and
// ChartPrintClick test for.
TDentalChartPrint& ChartPrint()
{
    static TDentalChartPrint print;
    return print;
}

// A picture of the chart tab that reports where it was pressed.
class TChartImage : public QLabel
{
public:
    TChartImage(QWidget* parent, const char* name, int w, int h) : QLabel(parent)
    {
        setObjectName(QLatin1String(name));
        setFixedSize(w, h);
        // The picture starts at the label's top left corner, so the mouse position in the label is
        // also the pixel position in the picture, as the chart's hit tests need.
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // A plain function member in place of a signal, so the class needs no Q_OBJECT. Left empty,
    // presses are ignored.
    std::function<void(QPoint)> Pressed;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (Pressed && e->button() == Qt::LeftButton)
            Pressed(e->position().toPoint());
        QLabel::mousePressEvent(e);
    }
};

QToolButton* CopyToggle(QWidget* parent, const char* name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    b->setText(QStringLiteral("К"));
    b->setToolTip(hint);
    // Disabled until FollowCopyToggles finds rows to copy in the list.
    b->setEnabled(false);
    return b;
}

// Whether "Как заполнять ведущего специалиста в новом счете" is not set.
bool Doc1OptionEmpty()
{
    // A missing module, a closed query, an absent field and a blank value all count as "not set".
    // The tests run in this order so that the field is read from an open query that has it.
    TPreDM* pre = PreDM();
    TQuery* opt = pre ? &pre->TabOptQuery() : nullptr;
    return !opt || !opt->Active() || !opt->HasField(QStringLiteral("OPT_GET_ORD_DOC1")) ||
           opt->FieldByName(QStringLiteral("OPT_GET_ORD_DOC1")).AsString().trimmed().isEmpty();
}

bool HasRows(TQuery& q)
{
    return q.Active() && !q.IsEmpty();
}

} // namespace

bool HasDentalChartPrint()
{
    return bool(ChartPrint());
}

void RegisterDentalChartPrint(TDentalChartPrint print)
{
    // There is one slot: a later registration replaces the earlier one.
    ChartPrint() = std::move(print);
}

// Evaluated as an argument of the base constructor, before this window's own members exist, so it
// must not use any of them.
TOrdWindowParams TOrdForm::Params()
{
    TOrdWindowParams p;
    p.OrdType = DentalCourseType;
    p.Caption = QStringLiteral("Стоматологическое лечение пациента: ");
    p.NewTitlePrefix = QStringLiteral("Стоматологическое лечение / Счет № ");
    p.ShowProfile = true;
    // No "&Обновить цены" in this window.
    p.HiddenActions = {QStringLiteral("RefreshPricesItem")};
    p.JobsByDiaOff = QStringLiteral("По диагнозу / Стандарту");
    p.JobsByDiaOn = QStringLiteral("По диагнозу / Стандарту: %1 %2");
    p.GiveWriteFromCourseDivision = true;
    p.Stamp = TOrdWindowParams::TStamp::Course;
    // "Изменить" of the materials edits the current line only.
    p.NoStfInsertOnEmptyEdit = true;
    // The dental window's own messages; each deleted material line writes its "D" row.
    AddDentalCourseMessages();
    p.DiaNoneMessage = 507;
    p.DiaDeleteMessage = 508;
    p.StfsDeleteMessage = 513;
    p.StfsDeleteLogged = true;
    // GetMes is read here and now, so these lines have to stay below AddDentalCourseMessages().
    // The "%1 %2" places are left open for the base to fill in.
    p.StfsByJobOff = GetMes(514);
    p.StfsByJobOn = GetMes(515) + QStringLiteral("%1 %2");
    p.NoTariffText = GetMes(516);
    p.FixedTabs = true;
    p.CommentField = false; // the text tab holds ORD_TEXT only
    // A service programme's course keeps the service line editor; "Добавить по договору..."
    // hands the picker no programme, and says its own text without a tariff.
    p.ProgrammeJobEdit = true;
    p.ProgrammeWithoutEnc = true;
    p.ProgrammeNoTariffText = QStringLiteral(
        "Для вставки набора услуг укажите тариф оплаты. Чтобы тариф оплаты вставлялся "
        "автоматически в счет, проверьте, указан ли он в карточке Клиента.");
    return p;
}

TOrdForm::TOrdForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OrdForm"));
    // This and AddPanelControls create the toggles and the tooth name field. They have to exist
    // before the connections further down, whose handlers use them without a test.
    ChartTS = BuildChartTab();
    LeftPC->insertTab(LeftPC->indexOf(StfTS) + 1, ChartTS, QStringLiteral("Зубная карта"));
    AddPanelControls();
    ArrangeColumns();

    // The dental commands in place of the general ones.
    Rebind(DiaAddBtn, [this] {
        // The right to write is checked before the picker opens, and the course is marked as
        // modified when the picker call reports true.
        if (Dm().CanWriteLines(TOrdLineKind::Dias) && OpenDiagnosisPicker(Dm(), this))
            Modified();
    });
    // The button and the menu item of one command are rebound together; otherwise one of them
    // would still run the base's version.
    Rebind(JobDelBtn, [this] { DelDentalJobsClick(); });
    Rebind(Action(QStringLiteral("JobDelItem")), [this] { DelDentalJobsClick(); });
    Rebind(Action(QStringLiteral("PrintSchemeItem")), [this] { ChartPrintClick(); });
    Rebind(DoneAllBtn, [this] { DoneAllDentalClick(); });
    Rebind(Action(QStringLiteral("JobDoneAllItem")), [this] { DoneAllDentalClick(); });
    auto* ore = new QAction(QStringLiteral("&Определение степени трудности ортодонтического "
                                           "лечения..."),
                            DiaG);
    ore->setObjectName(QStringLiteral("OrtEstItem"));
    connect(ore, &QAction::triggered, this, [this] { OrtEstClick(); });
    DiaG->addAction(ore);
    DiaPrevBtn->hide();
    DiaNextBtn->hide();
    CheckBtn->setText(QStringLiteral("&Чек"));
    CodeG->setHorizontalHeaderLabels({GetMes(500), GetMes(501)});
    // Takes the first label found under the profile panel, so a label placed ahead of it there
    // would receive this text instead.
    if (auto* type = ProfileP->findChild<QLabel*>())
        type->setText(QStringLiteral("Тип "));

    // In a table view the drops arrive at the viewport, not at the view itself, so both the
    // permission and the event filter are set there.
    DiaG->viewport()->setAcceptDrops(true);
    DiaG->viewport()->installEventFilter(this);
    connect(DiaG, &QTableView::clicked, this, [this] {
        ShowCurrentTooth();
        // The services picker by tooth follows the current diagnosis.
        TQuery& dias = Dm().TabDiaQuery();
        // The services picker may not be open, in which case Instance() gives null and nothing is
        // sent.
        if (TJobsSemForm* sem = TJobsSemForm::Instance(); sem && HasRows(dias))
            sem->CourseDiagnosisChanged(
                dias.FieldByName(QStringLiteral("ODI_NO")).AsLargeInt(),
                dias.FieldByName(QStringLiteral("ODI_DIA_NO")).AsLargeInt(),
                dias.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsLargeInt());
    });
    // The chart is redrawn each time its tab is entered, which also brings in lines added
    // elsewhere. Going back to the lists restores the geometry of the single tooth.
    connect(LeftPC, &QTabWidget::currentChanged, this, [this](int i) {
        QWidget* tab = LeftPC->widget(i);
        if (tab == ChartTS)
            InitRefreshQueryPic();
        else if (tab == DiaJobTS)
            SetSingleToothGeometry();
    });
    // The copy toggles follow the rows of their lists after every refresh.
    for (TQuery* list : {&Dm().TabDiaQuery(), &Dm().TabJobQuery()})
        connect(list, &TQuery::Opened, this, [this] { FollowCopyToggles(); });

    // A blank picture kept as a template: ShowCurrentTooth draws on a copy of it.
    FToothPicture = QImage(60, 60, QImage::Format_RGB32);
    FToothPicture.fill(palette().color(QPalette::Button));
    ToothImage->setPixmap(QPixmap::fromImage(FToothPicture));
    SetSingleToothGeometry();
}

// Cuts all connections from this button's clicked signal to the window, whoever made them, and
// then adds the new one. A second handler for the same button must therefore be connected after
// Rebind, not before.
void TOrdForm::Rebind(QAbstractButton* button, std::function<void()> slot)
{
    disconnect(button, &QAbstractButton::clicked, this, nullptr);
    connect(button, &QAbstractButton::clicked, this, [slot] { slot(); });
}

void TOrdForm::Rebind(QAction* action, std::function<void()> slot)
{
    // The same for menu actions: everything connected from triggered to this window is dropped
    // first.
    disconnect(action, &QAction::triggered, this, nullptr);
    connect(action, &QAction::triggered, this, [slot] { slot(); });
}

// --- layout ----------------------------------------------------------------------------------

QWidget* TOrdForm::BuildChartTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("ChartTS"));
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);

    // Commands above the pictures.
    auto* top = new QHBoxLayout;
    // The member pointers are passed by reference and filled here. Each pair gets its own button
    // group, so choosing a view for diagnoses leaves the one for services alone. Codes are the
    // initial view.
    auto radios = [tab](QRadioButton*& pic, QRadioButton*& cod, const char* picName,
                        const char* codName, const QString& title) {
        auto* box = new QGroupBox(title, tab);
        auto* l = new QHBoxLayout(box);
        pic = new QRadioButton(QStringLiteral("Пиктогр."), box);
        pic->setObjectName(QLatin1String(picName));
        cod = new QRadioButton(QStringLiteral("Коды"), box);
        cod->setObjectName(QLatin1String(codName));
        cod->setChecked(true);
        auto* group = new QButtonGroup(box);
        group->addButton(pic);
        group->addButton(cod);
        l->addWidget(pic);
        l->addWidget(cod);
        return box;
    };
    top->addWidget(
        radios(DiaPicBtn, DiaCodBtn, "DiaPicBtn", "DiaCodBtn", QStringLiteral("Диагнозы")));
    top->addWidget(
        radios(JobPicBtn, JobCodBtn, "JobPicBtn", "JobCodBtn", QStringLiteral("Услуги")));
    BrushDiaBtn2 =
        CopyToggle(tab, "BrushDiaBtn2", QStringLiteral("Режим копирования выбранного диагноза"));
    BrushJobBtn2 =
        CopyToggle(tab, "BrushJobBtn2", QStringLiteral("Режим копирования выбранной работы"));
    TeethNameE = new QLineEdit(tab);
    TeethNameE->setObjectName(QStringLiteral("TeethNameE"));
    TeethNameE->setReadOnly(true);
    TeethNameE->setMaximumWidth(40);
    TeethNameE->hide();
    ChartPrintBtn = new QPushButton(QStringLiteral("Печать"), tab);
    ChartPrintBtn->setObjectName(QStringLiteral("ChartPrintBtn"));
    top->addWidget(BrushDiaBtn2);
    top->addWidget(BrushJobBtn2);
    top->addWidget(TeethNameE);
    top->addStretch();
    top->addWidget(ChartPrintBtn);
    outer->addLayout(top);

    // The pictures, centred between two side panels.
    auto* scroll = new QScrollArea(tab);
    scroll->setObjectName(QStringLiteral("PicDiaP"));
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ChartLeftP = new QWidget(body);
    ChartLeftP->setObjectName(QStringLiteral("ChartLeftP"));
    ChartRightP = new QWidget(body);
    ChartRightP->setObjectName(QStringLiteral("ChartRightP"));
    auto* pics = new QVBoxLayout;
    pics->setSpacing(1);
    // The member is a plain QLabel, while the returned pointer keeps the derived type. That is how
    // the chart and the service row get their Pressed handlers below; the other pictures stay
    // inactive.
    auto image = [body, pics](QLabel*& label, const char* name, int h) {
        auto* l = new TChartImage(body, name, ChartWidth, h);
        label = l;
        pics->addWidget(l);
        return l;
    };
    image(ImageDiaUp, "ImageDiaUp", StripHeight);
    TChartImage* chart = image(ImageDia, "ImageDia", ChartHeight);
    image(ImageDiaDn, "ImageDiaDn", StripHeight);
    TChartImage* jobRow = image(ImageJob, "ImageJob", ServiceRowHeight);
    image(ImageJobUp, "ImageJobUp", StripHeight);
    image(ImageJobDn, "ImageJobDn", StripHeight);
    image(ImageUpDn, "ImageUpDn", OtherStripHeight);
    pics->addStretch();
    row->addWidget(ChartLeftP);
    row->addLayout(pics);
    row->addWidget(ChartRightP);
    row->addStretch();
    scroll->setWidget(body);
    FChartView = scroll->viewport();
    // Resizing this viewport is what eventFilter uses to recompute the side panels.
    FChartView->installEventFilter(this);
    outer->addWidget(scroll, 1);

    chart->Pressed = [this](QPoint p) { ChartClick(p.x(), p.y()); };
    jobRow->Pressed = [this](QPoint p) { ServiceRowClick(p.x(), p.y()); };
    // clicked reacts to the user and not to setChecked, so the initial choice of codes draws
    // nothing while the tab is being built.
    for (QRadioButton* b : {DiaPicBtn, DiaCodBtn, JobPicBtn, JobCodBtn})
        connect(b, &QRadioButton::clicked, this, [this] { InitRefreshQueryPic(); });
    // false means the toggle on the chart tab itself was used, so no change of tab is needed. The
    // twins in the panels pass true.
    connect(BrushDiaBtn2, &QToolButton::clicked, this, [this](bool on) { SetDiaCopy(on, false); });
    connect(BrushJobBtn2, &QToolButton::clicked, this, [this](bool on) { SetJobCopy(on, false); });
    connect(ChartPrintBtn, &QPushButton::clicked, this, [this] { ChartPrintClick(); });
    return tab;
}

void TOrdForm::AddPanelControls()
{
    // The diagnoses panel: its copy toggle, and the single tooth at the right of the list.
    auto* diaP = DiaG->parentWidget();
    auto* dl = qobject_cast<QVBoxLayout*>(diaP->layout());
    BrushDiaBtn1 =
        CopyToggle(diaP, "BrushDiaBtn1", QStringLiteral("Режим копирования выбранного диагноза"));
    // The first item of the panel's layout is expected to be its row of buttons; the toggle
    // becomes the fifth item there. With another layout it is simply not inserted.
    if (auto* buttons = qobject_cast<QHBoxLayout*>(dl->itemAt(0)->layout()))
        buttons->insertWidget(4, BrushDiaBtn1);
    ToothImage = new QLabel(diaP);
    ToothImage->setObjectName(QStringLiteral("ToothImage"));
    ToothImage->setFixedSize(60, 60);
    // The list leaves the vertical layout and returns inside a row with the tooth picture. Stretch
    // 1 gives it all the spare width beside the fixed 60 pixels.
    dl->removeWidget(DiaG);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(DiaG, 1);
    gridRow->addWidget(ToothImage, 0, Qt::AlignTop);
    dl->addLayout(gridRow);

    // The services panel: its copy toggle.
    auto* jobP = JobG->parentWidget();
    BrushJobBtn1 =
        CopyToggle(jobP, "BrushJobBtn1", QStringLiteral("Режим копирования выбранной работы"));
    if (auto* jl = qobject_cast<QVBoxLayout*>(jobP->layout()))
        if (auto* buttons = qobject_cast<QHBoxLayout*>(jl->itemAt(0)->layout()))
            buttons->insertWidget(3, BrushJobBtn1);
    connect(BrushDiaBtn1, &QToolButton::clicked, this, [this](bool on) { SetDiaCopy(on, true); });
    connect(BrushJobBtn1, &QToolButton::clicked, this, [this](bool on) { SetJobCopy(on, true); });

    // The page "Услуги и товары": services by tooth and the estimate.
    InsSemBtn = new QPushButton(QStringLiteral("Зубная формула..."), JobsPage);
    InsSemBtn->setObjectName(QStringLiteral("InsSemBtn"));
    InsSemBtn->setToolTip(
        QStringLiteral("Ввод услуг по нескольким зубам с использованием зубной формулы"));
    OreBtn = new QPushButton(QStringLiteral("Оценка трудоемкости ОЛ"), JobsPage);
    OreBtn->setObjectName(QStringLiteral("OreBtn"));
    if (auto* l = qobject_cast<QVBoxLayout*>(JobsPage->layout())) {
        l->addWidget(InsSemBtn);
        l->addWidget(OreBtn);
    }
    connect(InsSemBtn, &QPushButton::clicked, this, [this] { InsSemBtnClick(); });
    connect(OreBtn, &QPushButton::clicked, this, [this] { OrtEstClick(); });
}

void TOrdForm::ArrangeColumns()
{
    // The dental lists name the tooth beside the date.
    auto arrange = [](QTableView* grid, const QList<QPair<const char*, const char*>>& columns) {
        // Titles are set in the model once, while order and visibility belong to the view and have
        // to be applied again later.
        auto* model = qobject_cast<TQueryModel*>(grid->model());
        QStringList shown;
        for (const auto& [field, title] : columns) {
            model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
            shown << QLatin1String(field);
        }
        auto apply = [grid, model, shown] {
            if (model->Query() && model->Query()->Active())
                ArrangeGridColumns(grid, *model->Query(), shown, 200);
        };
        // Reopening a query resets the model and the header's columns with it, so the arrangement
        // is repeated after each reset. The lambda holds copies because it outlives this call.
        QObject::connect(model, &QAbstractItemModel::modelReset, grid, apply);
        apply();
    };
    arrange(DiaG, {{"ODI_DATE", "Дата"},
                   {"OBJ_CODE", "Об."},
                   {"DIA_CODE", "Код Д"},
                   {"DIA_TEXT", "Диагнозы"},
                   {"PER_FULL_NAME", "Врач"}});
    // The services keep the base's columns with the tooth beside the date.
    auto* jobs = qobject_cast<TQueryModel*>(JobG->model());
    auto moveObject = [this, jobs] {
        if (!jobs->Query() || !jobs->Query()->Active())
            return;
        const int c = jobs->Query()->FindFieldIndex(QStringLiteral("OBJ_CODE"));
        // moveSection works with visual positions, so the field's index is translated first. A
        // column shown at place 6 moves to place 1, right after the first; one already there
        // stays.
        if (c >= 0)
            JobG->horizontalHeader()->moveSection(JobG->horizontalHeader()->visualIndex(c), 1);
    };
    connect(jobs, &QAbstractItemModel::modelReset, JobG, moveObject);
    moveObject();
}

// --- the course --------------------------------------------------------------------------------

void TOrdForm::NewCourseTypeAndTitle()
{
    InitNewDentalCourse(Dm());
}

void TOrdForm::CourseShown()
{
    TOrdsDM& dm = Dm();
    setWindowTitle(DentalWindowTitle(PatE->text()));
    // The text before editing is kept for stored courses alone; AfterOk pairs it with NewOrdText
    // in the update log. A new course has no earlier state.
    if (Tag != 1)
        dm.OldOrdText = DentalOrdText(dm.OrdNumber(QStringLiteral("ORD_TOTAL_PRICE")));
    FollowCopyToggles();
    ShowCurrentTooth();
}

// Refuses at the first failure, in this order: missing fields, a start date that may not be set
// back, then the base's KO check. Only the first problem is shown.
bool TOrdForm::Validate()
{
    TOrdsDM& dm = Dm();
    // Both the controls and the record are tested, since a list may show a choice while the record
    // still holds 0, or the other way round.
    if (DocE[0]->text().isEmpty() || TrfCB->currentIndex() < 0 || CurCB->currentIndex() < 0 ||
        PmtCB->currentIndex() < 0 || dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0 ||
        !dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime().isValid()) {
        ShowWarning(GetMes(506));
        return false;
    }
    // The start is compared with the server's date, so a wrong clock on the workstation does not
    // matter. An empty answer means no objection.
    const QString refusal = BackdatingRefusal(
        Tag != 1, dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime(),
        ServerNow().date(), HasUserFunction(BackdatingRight));
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
    return !KoRefused();
}

void TOrdForm::AfterOk()
{
    TOrdsDM& dm = Dm();
    // The sums are brought up to date first, because the logged text is built from
    // Totals.TotalPrice.
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag == 1) {
        dm.LogOrderChange(QStringLiteral("I"));
    } else {
        dm.NewOrdText = DentalOrdText(dm.Totals.TotalPrice);
        dm.LogOrderChange(QStringLiteral("U"));
    }
    // Inside the store's transaction: the visit names the course only when it is stored.
    LinkCourseVisit(*dm.Database(), dm.OrdNo(), dm.OrdNumber(QStringLiteral("ORD_VIS_NO")));
}

// --- the chart tab -----------------------------------------------------------------------------

void TOrdForm::InitRefreshQueryPic()
{
    // All seven pictures are computed anew from the course's lists and the two view choices;
    // nothing is updated in part.
    const TDentalChartPictures p =
        CourseChartPictures(Dm(), DiaPicBtn->isChecked(), JobPicBtn->isChecked());
    ImageDiaUp->setPixmap(QPixmap::fromImage(p.DiaUp));
    ImageDia->setPixmap(QPixmap::fromImage(p.Chart));
    ImageDiaDn->setPixmap(QPixmap::fromImage(p.DiaDn));
    ImageJob->setPixmap(QPixmap::fromImage(p.Job));
    ImageJobUp->setPixmap(QPixmap::fromImage(p.JobUp));
    ImageJobDn->setPixmap(QPixmap::fromImage(p.JobDn));
    ImageUpDn->setPixmap(QPixmap::fromImage(p.Other));
    // Tells ChartPrintClick that the labels hold pictures, even if the chart tab has not been
    // opened since.
    FChartDrawn = true;
}

void TOrdForm::ShowTeethName(int tooth)
{
    // The tooth number serves directly as the key of the object catalogue, and the code found
    // there is displayed.
    TeethNameE->setText(ReadObj(*Dm().Database(), tooth).Code);
}

void TOrdForm::ChartClick(int x, int y)
{
    // Without an active toggle, or in a locked course, a click does nothing. Otherwise the tooth
    // is named first, so the user sees what was hit even when no copy is made.
    if (Locked() || !(BrushDiaBtn2->isChecked() || BrushJobBtn2->isChecked()))
        return;
    ShowTeethName(ChartToothAt(x, y));
    if (!ChartCopyClick(Dm(), x, y, BrushDiaBtn2->isChecked(), BrushJobBtn2->isChecked()))
        return;
    AfterCopy();
}

void TOrdForm::AfterCopy()
{
    // The lists were reopened on the copies, which stay current for the next click.
    Dm().CalcJobsSum();
    // Shows the sums just calculated, so it has to follow CalcJobsSum.
    ShowTotals();
    ShowCurrentTooth();
    // Redrawn after ShowCurrentTooth, which switches the shared geometry to the single tooth.
    InitRefreshQueryPic();
    Modified();
}

void TOrdForm::ServiceRowClick(int x, int y)
{
    // This row holds services, so the diagnosis toggle has no effect here.
    if (Locked() || !BrushJobBtn2->isChecked())
        return;
    ShowTeethName(ServiceRowToothAt(x, y));
    if (ServiceRowCopyClick(Dm(), x, y, true))
        AfterCopy();
}

// Keeps the two toggles of one mode in step. setChecked emits no clicked signal, so setting the
// twin does not call this method again.
void TOrdForm::SetDiaCopy(bool on, bool fromPanel)
{
    BrushDiaBtn1->setChecked(on);
    BrushDiaBtn2->setChecked(on);
    TeethNameE->setVisible(on);
    // Switched on beside the list, the mode leads the user to the chart, where the target teeth
    // are clicked. The explicit redraw also covers the case that the chart is already the current
    // tab.
    if (on && fromPanel) {
        LeftPC->setCurrentWidget(ChartTS);
        InitRefreshQueryPic();
    }
}

void TOrdForm::SetJobCopy(bool on, bool fromPanel)
{
    BrushJobBtn1->setChecked(on);
    BrushJobBtn2->setChecked(on);
    TeethNameE->setVisible(on);
    if (on && fromPanel) {
        LeftPC->setCurrentWidget(ChartTS);
        InitRefreshQueryPic();
    }
}

void TOrdForm::FollowCopyToggles()
{
    // A mode needs a source line and an unlocked course. When either is lacking the toggles are
    // released as well as disabled, because the click handlers look at the checked state alone.
    // After a copy the list still has rows, so the mode stays on for the next tooth.
    const bool dias = HasRows(Dm().TabDiaQuery()) && !Locked();
    const bool jobs = HasRows(Dm().TabJobQuery()) && !Locked();
    for (QToolButton* b : {BrushDiaBtn1, BrushDiaBtn2}) {
        b->setEnabled(dias);
        if (!dias)
            b->setChecked(false);
    }
    for (QToolButton* b : {BrushJobBtn1, BrushJobBtn2}) {
        b->setEnabled(jobs);
        if (!jobs)
            b->setChecked(false);
    }
}

void TOrdForm::ShowCurrentTooth()
{
    // QImage shares its data until one copy is drawn on, so the blank template is not affected.
    QImage image = FToothPicture;
    TQuery& dias = Dm().TabDiaQuery();
    SetSingleToothGeometry();
    // Without a current diagnosis the blank picture is shown, which also removes the tooth of a
    // deleted line.
    if (HasRows(dias) && !dias.Eof())
        DrawToothLocation(dias.FieldByName(QStringLiteral("ODI_LOC")).AsInteger(),
                          dias.FieldByName(QStringLiteral("DIA_COLOR")).AsLargeInt(),
                          dias.FieldByName(QStringLiteral("OBJ_CODE")).AsString(), true, image);
    ToothImage->setPixmap(QPixmap::fromImage(image));
}

bool TOrdForm::event(QEvent* e)
{
    // The warning about specialist 1 is given once per opening: a warning on every activation
    // would come back each time its own message box returned the focus to the window.
    if (e->type() != QEvent::WindowActivate)
        return TOrdWindowForm::event(e);
    // The visibility test keeps an activation before the window is on screen from using up the
    // single warning.
    if (isVisible() && !FDoc1Warned && Dm().OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 &&
        Doc1OptionEmpty()) {
        // Set before the message box opens: closing the box activates this window again, and that
        // nested call must already find the flag.
        FDoc1Warned = true;
        ShowWarning(QStringLiteral(
            "Предупреждение: У Вас не задан параметр \"Настройки частные / Счета / Как заполнять "
            "ведущего специалиста в новом счете\". Чтобы поле \"Специалист 1\" заполнялось "
            "автоматически, рекомендуем задать этот параметр в частных настройках."));
    }
    // Activation goes straight to TEditorForm, past any handling TOrdWindowForm may have for it.
    return TEditorForm::event(e);
}

namespace {
// The picker window a drag comes from when it is one of `owner`'s diagnosis pickers.
QWidget* DiagnosisPickerOf(QObject* source, QWidget* owner)
{
    // A drag from another program has no source object, so the cast gives null and the drop is
    // refused.
    auto* grid = qobject_cast<QWidget*>(source);
    if (!grid || grid->objectName() != u"DiasGrid")
        return nullptr;
    QWidget* picker = grid->window();
    // The picker has to belong to this very window. One opened from another course adds its lines
    // there, and a drop here would mark the wrong course as modified.
    if (picker->parentWidget() != owner ||
        !(qobject_cast<TDiasSemForm*>(picker) || qobject_cast<TDiasSelForm*>(picker)))
        return nullptr;
    return picker;
}
} // namespace

bool TOrdForm::DropDiagnosis(QObject* source)
{
    // The pickers add a diagnosis by their own click; a row dropped here only tells the window
    // that the course has been worked on, so that closing asks to store it.
    if (!DiagnosisPickerOf(source, this) || LinesLocked())
        return false;
    Modified();
    return true;
}

bool TOrdForm::eventFilter(QObject* watched, QEvent* e)
{
    // Drops on the diagnosis list: rows of this course's diagnosis pickers only.
    if (watched == DiaG->viewport()) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag-enter and drag-move events derive from QDropEvent, so one cast serves both.
            auto* drag = static_cast<QDropEvent*>(e);
            if (DiagnosisPickerOf(drag->source(), this) && !LinesLocked())
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Returning true keeps the table from giving its own answer to the drag after this
            // one.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            // The source and the lock are tested again by DropDiagnosis, so the drop does not
            // depend on the answer given during the drag.
            if (DropDiagnosis(drop->source()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    // The side panels centre the pictures in the chart tab at every size.
    if (watched == FChartView && e->type() == QEvent::Resize) {
        // In a viewport narrower than the pictures the computed margin can fall below zero; 0 then
        // leaves them at the left edge, to be scrolled. The event still goes on to the base.
        const int side = qMax(0, ChartSideWidth(FChartView->width()));
        ChartLeftP->setFixedWidth(side);
        ChartRightP->setFixedWidth(side);
    }
    return TOrdWindowForm::eventFilter(watched, e);
}

void TOrdForm::FitListColumns()
{
    // "Диагнозы", "Услуга" and "Материал" of the dental lists; the card entries as the base.
    FitListColumn(DiaG, 4, "DIA_TEXT");
    FitListColumn(JobG, 15, "JOB_NAME");
    FitListColumn(StfG, 11, "STUFF_NAME");
    FitListColumn(NoteG, 3, "NOTE_TITLE");
}

// --- commands ----------------------------------------------------------------------------------

void TOrdForm::DelDentalJobsClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    TQuery& jobs = dm.TabJobQuery();
    QList<double> keys;
    // Line keys are gathered before anything is deleted, because row numbers lose their meaning
    // once lines are gone and the list is reopened.
    const int column = jobs.FindFieldIndex(QStringLiteral("OJB_NO"));
    for (int row : SelectedRowsInOrder(JobG))
        keys << jobs.Value(row, column).toDouble();
    if (keys.isEmpty()) {
        ShowMessage(GetMes(509));
        return;
    }
    // Cancel is the default button, so a stray Enter deletes nothing.
    if (Dialogs().Question(GetMes(510), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    DeleteDentalServices(dm, keys);
    // The selection refers to rows of the old list, so it is dropped before the list is reloaded;
    // the totals follow once the services are up to date.
    JobG->clearSelection();
    RefreshJobs();
    ShowTotals();
    Modified();
}

// An empty or impossible date, such as 31.04.2025, falls back to today, so callers always get a
// valid one.
QDate TOrdForm::DoneDate() const
{
    const QDate d = QDate::fromString(DoneDateE->text(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : QDate::currentDate();
}

void TOrdForm::DoneAllDentalClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    // The question names the date and the specialist that will be entered, and nothing is written
    // before it is confirmed.
    if (Dialogs().Question(DoneAllQuestion(DoneDate(), DocE[0]->text()),
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    dm.DoneAllOjbs(DoneDate());
    RefreshJobs();
    Modified();
}

void TOrdForm::InsSemBtnClick()
{
    // Checked before the picker opens, because the KO value read below is handed to it for the
    // services it adds.
    if (KoRefused())
        return;
    bool ok = false;
    const double ko = KoValue(&ok);
    if (OpenStandardPicker(Dm(), ko, DoneDate(), this))
        Modified();
}

void TOrdForm::OrtEstClick()
{
    if (OpenOrtEstimate(Dm()))
        Modified();
}

void TOrdForm::ChartPrintClick()
{
    // The print command stays available without a registered printer, so the user gets a message
    // instead of a call to an empty function.
    if (!ChartPrint()) {
        ShowMessage(QStringLiteral("Печать зубной карты в этой версии недоступна."));
        return;
    }
    // The labels have no pictures before the first drawing, and the request below is filled from
    // them. Printing from the menu without visiting the chart tab therefore draws them first.
    if (!FChartDrawn)
        InitRefreshQueryPic();
    TDentalChartPrintRequest r;
    r.PatNo = Dm().OrdNumber(QStringLiteral("ORD_PAT_NO"));
    r.OrdNo = Dm().OrdNo();
    r.Pictograms = DiaPicBtn->isChecked();
    // The images are taken from the labels, so the print shows the same view, pictograms or codes,
    // as the chart tab.
    r.DiaUp = ImageDiaUp->pixmap().toImage();
    r.Chart = ImageDia->pixmap().toImage();
    r.DiaDn = ImageDiaDn->pixmap().toImage();
    r.JobUp = ImageJobUp->pixmap().toImage();
    r.JobDn = ImageJobDn->pixmap().toImage();
    // The first pair of brackets fetches the registered function, the second runs it with the
    // request.
    ChartPrint()(r);
}

void RegisterDentalCourseWindow()
{
    // A factory is passed instead of a finished window, so OpenCourseWindow decides when to create
    // one. The unique_ptr hands over ownership, and the key is passed through as received.
    RegisterRecordOpener(RecordForm::Ord, [](double key) {
        return OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOrdForm()); },
                                DentalCourseType, key);
    });
}
