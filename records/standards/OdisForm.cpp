/*
 * Shows compliance with standards in three tabs beside a list of specialists. Filter() reads the
 * filter widgets, the functions of OdisData turn that into a statement, and Reopen runs it on the
 * query behind a grid. The current row of FPrp is shared by the summary and the detail list: with
 * their "По специалисту" box ticked they follow it. RefreshAll rereads the specialists and marks
 * the three tabs stale, but fills just the visible one; the others are read when they are opened.
 * The constructor sets up widgets, models and signals in that order and ends with the first
 * refresh.
 */
#include "records/standards/OdisForm.h"

#include "clients/card/PatCard.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lookups.h"
#include "core/report/ExcelLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "records/ListWindowParts.h"
#include "records/storage/FilsData.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// These are the tab positions and the indexes into FStale, so they must keep the order of the
// addTab calls.
enum { SvoTab, SvdTab, DetTab };

void Reopen(TQuery& q, const TSqlText& t, const char* keyField)
{
    ReopenStatement(q, t.Sql, t.Params, QString::fromLatin1(keyField));
}

// Paints rows by a rule that reads the row's fields.
class TRowColourModel : public QIdentityProxyModel
{
public:
    TRowColourModel(TQueryModel* source, std::function<QVariant(int row)> colour, QObject* parent)
        : QIdentityProxyModel(parent), FColour(std::move(colour))
    {
        setSourceModel(source);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An invalid colour means no rule for the row, and the question goes on to the source
        // model.
        if (role == Qt::BackgroundRole && index.isValid()) {
            const QVariant c = FColour(index.row());
            if (c.isValid())
                return c;
        }
        return QIdentityProxyModel::data(index, role);
    }
    // Reads the row being painted through the source model, since the query's current record may
    // be another row. A field that is not in the query gives an empty value, which counts as 0 in
    // the callers.
    QVariant Field(int row, TQuery* q, const char* name) const
    {
        const int column = q->FindFieldIndex(QString::fromLatin1(name));
        return column < 0 ? QVariant()
                          : sourceModel()->data(sourceModel()->index(row, column), Qt::EditRole);
    }

private:
    std::function<QVariant(int)> FColour;
};

} // namespace

// The queries exist before the widgets and models are made, as the models take plain pointers to
// them. Signals are connected after the widgets have their first values, so setting these starts
// no refresh.
TOdisForm::TOdisForm(QWidget* parent)
    : QWidget(parent), FSvo(std::make_unique<TQuery>(&RequireMainDatabase())),
      FSvd(std::make_unique<TQuery>(&RequireMainDatabase())),
      FDet(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPrp(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("OdisForm"));
    setWindowTitle(QStringLiteral("Общий учет и контроль соблюдения стандартов"));
    FDet->SetUniqueKey({QStringLiteral("ODI_NO")});

    // Filters.
    auto* filters = new QGridLayout;
    PeriodCB = NamedCheckBox(this, "PeriodCB", QStringLiteral("За период с:"), true);
    // Both ends start as today, so the first lists cover a single day.
    FromE =
        NamedLineEdit(this, "FromE", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    ToE = NamedLineEdit(this, "ToE", FromE->text());
    FromE->setMaximumWidth(90);
    ToE->setMaximumWidth(90);
    auto* cal1 = NamedButton(this, "Cal1Btn", QStringLiteral("..."), QStringLiteral("Календарь"));
    auto* cal2 = NamedButton(this, "Cal2Btn", QStringLiteral("..."), QStringLiteral("Календарь"));
    SchBtn = NamedButton(this, "SchBtn", QStringLiteral("Обновить"),
                         QStringLiteral("Обновить список   F10"));
    OrgCB = NamedCheckBox(this, "OrgCB", QStringLiteral("Организация:"));
    OrgCB->setToolTip(QStringLiteral("По оплачивающей организации или страховой компании"));
    OrgE = NamedLineEdit(this, "OrgE", {}, true);
    auto* orgBtn =
        NamedButton(this, "OrgBtn", QStringLiteral("..."), QStringLiteral("Выбор организации"));
    GroupCB = NamedCheckBox(this, "GroupCB", QStringLiteral("Группа:"));
    GroupCB->setToolTip(QStringLiteral("По группе стандартов"));
    GroupE = NamedLineEdit(this, "GroupE", {}, true);
    auto* groupBtn = NamedButton(this, "GroupBtn", QStringLiteral("..."),
                                 QStringLiteral("Выбор группы стандартов"));
    PatCB = NamedCheckBox(this, "PatCB", QStringLiteral("Клиент:"));
    PatE = NamedLineEdit(this, "PatE", {}, true);
    auto* patBtn =
        NamedButton(this, "PatBtn", QStringLiteral("..."), QStringLiteral("Выбор персоны клиента"));
    DiaCB = NamedCheckBox(this, "DiaCB", QStringLiteral("Стандарт:"));
    DiaE = NamedLineEdit(this, "DiaE", {}, true);
    auto* diaBtn =
        NamedButton(this, "DiaBtn", QStringLiteral("..."), QStringLiteral("Справочник диагнозов"));
    BlackCB = NamedCheckBox(this, "BlackCB", QStringLiteral("+"));
    InitBlackCB(BlackCB);
    for (QPushButton* b : {cal1, cal2, orgBtn, groupBtn, patBtn, diaBtn})
        b->setMaximumWidth(28);
    int c = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{PeriodCB, FromE, cal1, ToE, cal2, SchBtn, BlackCB})
        filters->addWidget(w, 0, c++);
    c = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{OrgCB, OrgE, orgBtn, GroupCB, GroupE, groupBtn, PatCB,
                                         PatE, patBtn, DiaCB, DiaE, diaBtn})
        filters->addWidget(w, 1, c++);
    // The filter rows fill columns 0 to 11 at most; the empty column 20 takes the spare width and
    // keeps them together on the left.
    filters->setColumnStretch(20, 1);

    // Tabs.
    PagesPC = new QTabWidget(this);
    PagesPC->setObjectName(QStringLiteral("PagesPC"));
    auto* svo = new QWidget(PagesPC);
    SvoL = new QLabel(svo);
    SvoL->setObjectName(QStringLiteral("SvoL"));
    ByDocSvoCB = NamedCheckBox(svo, "ByDocSvoCB", QStringLiteral("По специалисту"));
    SvoG = NamedRowGrid(svo, "SvoG");
    auto* sv = new QVBoxLayout(svo);
    auto* svTop = new QHBoxLayout;
    svTop->addWidget(SvoL, 1);
    svTop->addWidget(ByDocSvoCB);
    sv->addLayout(svTop);
    sv->addWidget(SvoG, 1);
    PagesPC->addTab(svo, QStringLiteral("Сводка по стандартам"));
    auto* svd = new QWidget(PagesPC);
    SvdL = new QLabel(svd);
    SvdL->setObjectName(QStringLiteral("SvdL"));
    SvdG = NamedRowGrid(svd, "SvdG");
    auto* sd = new QVBoxLayout(svd);
    sd->addWidget(SvdL);
    sd->addWidget(SvdG, 1);
    PagesPC->addTab(svd, QStringLiteral("Сводка по специалистам"));
    auto* det = new QWidget(PagesPC);
    DetL = new QLabel(det);
    DetL->setObjectName(QStringLiteral("DetL"));
    ByDocDetCB = NamedCheckBox(det, "ByDocDetCB", QStringLiteral("По специалисту"));
    DetG = NamedRowGrid(det, "DetG");
    CardBtn = NamedButton(det, "CardBtn", QStringLiteral("Карта клиента"),
                          QStringLiteral("Открыть карту клиента"));
    RCB = NamedCheckBox(det, "RCB", QStringLiteral("R"), true);
    RCB->setToolTip(QStringLiteral("Обновлять списки после редактирования карты"));
    auto* dv = new QVBoxLayout(det);
    auto* dTop = new QHBoxLayout;
    dTop->addWidget(DetL, 1);
    dTop->addWidget(ByDocDetCB);
    dTop->addWidget(CardBtn);
    dTop->addWidget(RCB);
    dv->addLayout(dTop);
    dv->addWidget(DetG, 1);
    PagesPC->addTab(det, QStringLiteral("Детальный перечень"));

    // Specialists.
    auto* staff = new QWidget(this);
    PrpL = new QLabel(staff);
    PrpL->setObjectName(QStringLiteral("PrpL"));
    StaffOnlyCB = NamedCheckBox(staff, "StaffOnlyCB", QStringLiteral("Только штатные"), true);
    ColorCB = NamedCheckBox(staff, "ColorCB", QStringLiteral("Цвет"));
    PrpGrid = NamedRowGrid(staff, "PrpGrid");
    // Several rows can be selected, but the lists by specialist go by the query's current record
    // alone.
    PrpGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* st = new QVBoxLayout(staff);
    st->setContentsMargins(0, 0, 0, 0);
    auto* stTop = new QHBoxLayout;
    stTop->addWidget(StaffOnlyCB);
    stTop->addWidget(ColorCB);
    st->addWidget(PrpL);
    st->addLayout(stTop);
    st->addWidget(PrpGrid, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(PagesPC);
    split->addWidget(staff);
    split->setStretchFactor(0, 1);
    // The specialists panel wide enough for a surname, name and patronymic beside the position.
    split->setSizes({900, 360});
    ExpTxtBtn = NamedButton(this, "ExpTxtBtn", QStringLiteral("Экспорт в текст"),
                            QStringLiteral("Экспорт в текст"));
    ExpXlsBtn = NamedButton(this, "ExpXlsBtn", QStringLiteral("Экспорт в MS Excel"),
                            QStringLiteral("Экспорт в MS Excel"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ExpTxtBtn);
    bottom->addWidget(ExpXlsBtn);
    LeftPanel = new QWidget(this);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    LeftPanel->setFixedWidth(8);
    // Without tracking, Qt sends move events just while a button is held, and the event filter
    // would miss a plain pass of the mouse.
    LeftPanel->setMouseTracking(true);
    LeftPanel->installEventFilter(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(LeftPanel);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    outer->addLayout(layout, 1);

    // Models.
    FSvoModel = new TQueryModel(FSvo.get(), this);
    TitleColumns(FSvoModel, {{"DIA_NO", "ID"},
                             {"DIA_CODE", "Код"},
                             {"DIA_TEXT", "Наименование"},
                             {"DIA_COUNT", "Стандарты"},
                             {"CLIENTS", "Клиенты"},
                             {"DOCS", "Спец-ты"},
                             {"PLAN_QNT", "У/Т План"},
                             {"FACT_QNT", "У/Т Факт"}});
    // The function runs at paint time and fetches the model from the grid, as the model does not
    // exist yet while it is being built. The cast holds as long as SvoG shows a TRowColourModel. A
    // plan of 15 with 12 done tints the row; 15 of 15 does not.
    auto* svoColours = new TRowColourModel(
        FSvoModel,
        [this](int row) -> QVariant {
            auto* m = static_cast<TRowColourModel*>(SvoG->model());
            if (OdisBehindPlan(m->Field(row, FSvo.get(), "PLAN_QNT").toDouble(),
                               m->Field(row, FSvo.get(), "FACT_QNT").toDouble()))
                return QColor(255, 230, 230);
            return {};
        },
        this);
    SvoG->setModel(svoColours);
    FSvdModel = new TQueryModel(FSvd.get(), this);
    TitleColumns(FSvdModel, {{"PER_NO", "ID"},
                             {"PER_FULL_NAME", "Специалист"},
                             {"DIA_COUNT", "Кол-во Д/С"},
                             {"CLIENTS", "Клиентов"}});
    // SvdG and DetG show their query models directly and are tied by AttachView; SvoG and PrpGrid
    // have a colour model in between and use syncRows below.
    SvdG->setModel(FSvdModel);
    FSvdModel->AttachView(SvdG);
    FDetModel = new TQueryModel(FDet.get(), this);
    TitleColumns(FDetModel, {{"ODI_DATE", "Дата"},
                             {"DIA_CODE", "Код"},
                             {"DIA_TEXT", "Наименование"},
                             {"DOC_NAME", "Специалист"},
                             {"PAT_NAME", "Клиент"},
                             {"DIA_NO", "ID Д/С"}});
    DetG->setModel(FDetModel);
    FDetModel->AttachView(DetG);
    FPrpModel = new TQueryModel(FPrp.get(), this);
    TitleColumns(FPrpModel, {{"PER_FULL_NAME", "Специалист"}, {"POS_NAME", "Должность"}});
    auto* prpColours = new TRowColourModel(
        FPrpModel,
        [this](int row) -> QVariant {
            // Colour is a matter of painting: the box is read whenever a background is asked for,
            // so toggling it needs a repaint and no query.
            if (!ColorCB->isChecked())
                return {};
            auto* m = static_cast<TRowColourModel*>(PrpGrid->model());
            const quint32 colour = m->Field(row, FPrp.get(), "DIV_COLOR").toUInt();
            // DIV_COLOR 0, which is also what a person without a division gives, leaves the
            // background as it is.
            return colour != 0 ? QVariant(ColorRefToQColor(colour)) : QVariant();
        },
        this);
    PrpGrid->setModel(prpColours);
    // The standard's name and the specialist's name take what the other columns leave.
    KeepColumnFitted(SvoG, QStringLiteral("DIA_TEXT"), 7, 200);
    KeepColumnFitted(PrpGrid, QStringLiteral("PER_FULL_NAME"), 1);
    // Moves the query to the grid's current row. Grid rows count from 0 and records from 1, so row
    // 4 is record 5; the test on RecNo skips a move to where the query already stands. setModel
    // gives a view a new selection model, so this has to be called after it.
    const auto syncRows = [](QTableView* grid, TQuery* q) {
        QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                         [q](const QModelIndex& current) {
                             if (current.isValid() && q->Active() &&
                                 q->RecNo() != current.row() + 1)
                                 q->SetRecNo(current.row() + 1);
                         });
    };
    syncRows(SvoG, FSvo.get());
    syncRows(PrpGrid, FPrp.get());

    // Signals.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { RefreshAll(); });
    connect(SchBtn, &QPushButton::clicked, this, [this] { RefreshAll(); });
    // A filter box acts at once. Typed dates have no signal here and take effect with the next
    // refresh, by F10 or the button for instance.
    for (QCheckBox* b : {PeriodCB, OrgCB, GroupCB, PatCB, DiaCB, BlackCB})
        connect(b, &QCheckBox::toggled, this, [this] { RefreshAll(); });
    const auto calendar = [this](QLineEdit* edit) {
        return [this, edit] {
            if (PickEditDate(edit))
                RefreshAll();
        };
    };
    connect(cal1, &QPushButton::clicked, this, calendar(FromE));
    connect(cal2, &QPushButton::clicked, this, calendar(ToE));
    connect(orgBtn, &QPushButton::clicked, this, [this] {
        if (PickOrgFilter(FOrgKey, OrgE, OrgCB))
            RefreshAll();
    });
    connect(groupBtn, &QPushButton::clicked, this, [this] {
        if (PickDliFilter(FGroupKey, GroupE, GroupCB))
            RefreshAll();
    });
    connect(patBtn, &QPushButton::clicked, this, [this] {
        if (PickPatFilter(FPatKey, PatE, PatCB))
            RefreshAll();
    });
    connect(diaBtn, &QPushButton::clicked, this, [this] {
        if (PickDiaFilter(FDiaKey, DiaE, DiaCB))
            RefreshAll();
    });
    connect(ByDocSvoCB, &QCheckBox::toggled, this, [this] { InitRefreshSvo(); });
    connect(ByDocDetCB, &QCheckBox::toggled, this, [this] { InitRefreshDet(); });
    connect(StaffOnlyCB, &QCheckBox::toggled, this, [this] { InitRefreshDoc(); });
    connect(ColorCB, &QCheckBox::toggled, PrpGrid->viewport(),
            [this] { PrpGrid->viewport()->update(); });
    // A tab that was already filled since the last RefreshAll opens without a query.
    connect(PagesPC, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= 0 && tab < 3 && FStale[size_t(tab)])
            RefreshActive();
    });
    // Ticking the boxes would normally send toggled, and with it a refresh of both lists; the
    // blockers hold that back, and RefreshActive rereads the visible tab alone.
    connect(PrpGrid, &QTableView::clicked, this, [this] {
        const QSignalBlocker a(ByDocSvoCB), b(ByDocDetCB);
        ByDocSvoCB->setChecked(true);
        ByDocDetCB->setChecked(true);
        RefreshActive();
    });
    // Moving through the specialists refreshes the visible list if it follows them. While the
    // specialists are being reopened the current record changes by itself, and the flag keeps
    // those changes from running queries.
    connect(FPrp.get(), &TQuery::CurrentChanged, this, [this] {
        if (FPrpReopening)
            return;
        if (PagesPC->currentIndex() == SvoTab && ByDocSvoCB->isChecked())
            InitRefreshSvo();
        else if (PagesPC->currentIndex() == DetTab && ByDocDetCB->isChecked())
            InitRefreshDet();
    });
    // The header gives the logical section, which is the field's index in the query even when the
    // columns are shown in another order.
    connect(PrpGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        FPrpOrder = FPrp->FieldName(section);
        ToggleSortOrder(FPrpOrder, FPrpDirection);
        InitRefreshDoc();
    });
    connect(DetG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The detail list keeps no direction: a click sets the field, and a second click on it
        // gives the same order again.
        FDetOrder = FDet->FieldName(section);
        InitRefreshDet();
    });
    connect(CardBtn, &QPushButton::clicked, this, [this] { CardClick(); });
    connect(ExpTxtBtn, &QPushButton::clicked, this,
            [this] { ExportGridTextAsk(ActiveGrid(), ActiveCaption()->text()); });
    connect(ExpXlsBtn, &QPushButton::clicked, this, [this] {
        ExportGridToExcel(*ActiveGrid(), QStringLiteral("Отчет Excel.xls"), 5, DocumentsFolder());
    });

    // Captions come first, because the refresh puts FCaptions.Summary and FCaptions.Detail into
    // the labels.
    ApplyEditionCaptions();
    RefreshAll();
}

// Defined here, where TQuery is a complete type, as the unique_ptr members need it to delete their
// queries.
TOdisForm::~TOdisForm() = default;

// Read afresh for each statement. Object and payment method have no widget here and stay off, and
// the division filter keeps its default of on. An empty key converts to 0, so a ticked box with
// nothing picked asks for key 0 and does not lift the filter.
TOdisFilter TOdisForm::Filter() const
{
    TOdisFilter f;
    f.ByOrg = OrgCB->isChecked();
    f.OrgNo = FOrgKey.toDouble();
    f.ByGroup = GroupCB->isChecked();
    f.GroupNo = FGroupKey.toDouble();
    f.ByClient = PatCB->isChecked();
    f.PerNo = FPatKey.toDouble();
    f.ByDia = DiaCB->isChecked();
    f.DiaNo = FDiaKey.toDouble();
    f.ShowHidden = BlackCB->isChecked();
    f.ByPeriod = PeriodCB->isChecked();
    // If the text gives no valid date, BuildFilter leaves out the period altogether, and the lists
    // then run over all dates.
    f.From = ParseDateText(FromE->text());
    f.To = ParseDateText(ToE->text());
    return f;
}

// 0 stands for "no specialist"; the callers must not pass it on as it is while their box is
// ticked, since a docNo of 0 lifts the condition.
double TOdisForm::CurrentDocNo()
{
    return FPrp->Active() && !FPrp->IsEmpty()
               ? FPrp->FieldByName(QStringLiteral("PER_NO")).AsFloat()
               : 0;
}

bool TOdisForm::eventFilter(QObject* watched, QEvent* event)
{
    // The thin panel on the left edge: a mouse move over it focuses the period's start.
    if (watched == LeftPanel && event->type() == QEvent::MouseMove)
        FromE->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

void TOdisForm::ApplyEditionCaptions()
{
    FCaptions = OdisEditionCaptions(ProfileCode);
    setWindowTitle(FCaptions.Window);
    PagesPC->setTabText(SvoTab, FCaptions.FirstTab);
}

// The specialists come first, since the lists by specialist read their current row. The stale
// marks are set before RefreshActive, which clears the mark of the tab it fills.
void TOdisForm::RefreshAll()
{
    InitRefreshDoc();
    FStale = {true, true, true};
    RefreshActive();
}

void TOdisForm::RefreshActive()
{
    switch (PagesPC->currentIndex()) {
    case SvoTab:
        InitRefreshSvo();
        break;
    case SvdTab:
        InitRefreshSvd();
        break;
    default:
        InitRefreshDet();
    }
}

void TOdisForm::InitRefreshSvo()
{
    Guarded([this] {
        const double doc = ByDocSvoCB->isChecked() ? CurrentDocNo() : 0;
        // Unticked passes 0 and lists everyone; ticked on specialist 57 passes 57; ticked with no
        // specialist to read passes -1, so the statement asks for that key where 0 would have
        // listed everyone.
        Reopen(*FSvo, OdisSummarySql(Filter(), ByDocSvoCB->isChecked() ? (doc != 0 ? doc : -1) : 0),
               "DIA_NO");
        ArrangeGridColumns(SvoG, *FSvo,
                           {QStringLiteral("DIA_TEXT"), QStringLiteral("DIA_NO"),
                            QStringLiteral("DIA_CODE"), QStringLiteral("DIA_COUNT"),
                            QStringLiteral("CLIENTS"), QStringLiteral("DOCS"),
                            QStringLiteral("PLAN_QNT"), QStringLiteral("FACT_QNT")},
                           240);
        SvoL->setText(FCaptions.Summary + QStringLiteral(" - ") +
                      QString::number(FSvo->RecordCount()));
        ByDocSvoCB->setText(ByDocSvoCB->isChecked() && !FPrp->IsEmpty()
                                ? QStringLiteral("По специалисту: ") +
                                      FPrp->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString()
                                : QStringLiteral("По специалисту"));
        return true;
    });
    FStale[SvoTab] = false;
}

// One row per specialist, so the picked specialist and the two boxes have no part in this
// statement.
void TOdisForm::InitRefreshSvd()
{
    Guarded([this] {
        Reopen(*FSvd, OdisDoctorsSql(Filter()), "PER_NO");
        ArrangeGridColumns(SvdG, *FSvd,
                           {QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_NO"),
                            QStringLiteral("DIA_COUNT"), QStringLiteral("CLIENTS")},
                           320);
        SvdL->setText(QStringLiteral("Сводка по специалистам - ") +
                      QString::number(FSvd->RecordCount()));
        return true;
    });
    FStale[SvdTab] = false;
}

void TOdisForm::InitRefreshDet()
{
    Guarded([this] {
        const double doc = ByDocDetCB->isChecked() ? CurrentDocNo() : 0;
        Reopen(
            *FDet,
            OdisDetailSql(Filter(), ByDocDetCB->isChecked() ? (doc != 0 ? doc : -1) : 0, FDetOrder),
            "ODI_NO");
        ArrangeGridColumns(DetG, *FDet,
                           {QStringLiteral("DIA_TEXT"), QStringLiteral("ODI_DATE"),
                            QStringLiteral("DIA_CODE"), QStringLiteral("DOC_NAME"),
                            QStringLiteral("PAT_NAME"), QStringLiteral("DIA_NO")},
                           260);
        DetL->setText(FCaptions.Detail + QStringLiteral(" - ") +
                      QString::number(FDet->RecordCount()));
        ByDocDetCB->setText(ByDocDetCB->isChecked() && !FPrp->IsEmpty()
                                ? QStringLiteral("По специалисту: ") +
                                      FPrp->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString()
                                : QStringLiteral("По специалисту"));
        return true;
    });
    FStale[DetTab] = false;
}

void TOdisForm::InitRefreshDoc()
{
    Guarded([this] {
        // The grid hears of the reopened list; the lists by specialist are not refreshed on
        // the way.
        const QScopedValueRollback reopening(FPrpReopening, true);
        // Field and direction are joined into one clause, and OdisStaffSql passes it through
        // SafeOrderClause and closes it with PER_NO for equal names.
        Reopen(*FPrp, OdisStaffSql(StaffOnlyCB->isChecked(), FPrpOrder + FPrpDirection), "PER_NO");
        ArrangeGridColumns(PrpGrid, *FPrp,
                           {QStringLiteral("PER_FULL_NAME"), QStringLiteral("POS_NAME")}, 180);
        PrpL->setText(QStringLiteral("Специалисты - ") + QString::number(FPrp->RecordCount()));
        return true;
    });
}

// Must choose by the same tabs as ActiveCaption, since the text export pairs the grid of one with
// the title of the other.
QTableView* TOdisForm::ActiveGrid() const
{
    switch (PagesPC->currentIndex()) {
    case SvoTab:
        return SvoG;
    case SvdTab:
        return SvdG;
    default:
        return DetG;
    }
}

QLabel* TOdisForm::ActiveCaption() const
{
    switch (PagesPC->currentIndex()) {
    case SvoTab:
        return SvoL;
    case SvdTab:
        return SvdL;
    default:
        return DetL;
    }
}

// Gives back the answer of OpenRecordWindow, or false when a check stops it before anything is
// opened. The list is reread by the R box alone, whatever that answer is.
bool TOdisForm::CardClick()
{
    if (!ClientsListOpen())
        return false;
    if (PagesPC->currentIndex() != DetTab || !FDet->Active() || FDet->IsEmpty())
        return false;
    // Kept before the card opens: rereading the list loses the place, and Locate uses the key to
    // find the line again, if it is still listed.
    const double odiNo = FDet->FieldByName(QStringLiteral("ODI_NO")).AsFloat();
    // The page and the order are handed over through shared variables. They are set before the
    // window opens and cleared once it returns, so that a card opened later from elsewhere does
    // not start at this order.
    CardStartPage = QStringLiteral("PerOrdTS");
    CardStartOrderNo = FDet->FieldByName(QStringLiteral("ODI_ORD_NO")).AsFloat();
    const bool stored = OpenRecordWindow(RecordForm::Patient,
                                         FDet->FieldByName(QStringLiteral("ODI_PAT_NO")).AsFloat());
    CardStartPage.clear();
    CardStartOrderNo = 0;
    if (RCB->isChecked()) {
        InitRefreshDet();
        FDet->Locate(QStringLiteral("ODI_NO"), odiNo);
    }
    return stored;
}

void RegisterOdisWindow()
{
    // The window is made when the factory is called, as a child of the given owner.
    RegisterWindowFactory(OdisSlot, [](QWidget* owner) { return new TOdisForm(owner); });
}
