#include "catalogue/diagnoses/DiasForm.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"

#include "catalogue/diagnoses/DiasPrint.h"
#include "catalogue/objects/ObjSel.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/report/QuickPrint.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

QCheckBox* Check(QWidget* parent, const char* name, const char* text, bool on = false)
{
    auto* c = new QCheckBox(Str(text), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    return c;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QWidget* Column(QWidget* parent, const QList<QWidget*>& widgets, int stretchAt)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < widgets.size(); ++i)
        l->addWidget(widgets[i], i == stretchAt ? 1 : 0);
    return w;
}

} // namespace

TDiasForm::TDiasForm(QWidget* parent) : QWidget(parent), FDb(RequireMainDatabase())
{
    AddDiasMessages();
    setObjectName(QStringLiteral("DiasForm"));
    FCaptions = DiasCaptions(ProfileCode);

    // Search bar.
    auto* top = new QHBoxLayout;
    SearchBtn = Button(this, "SearchBtn", Str("Поиск"));
    PrintBtn = Button(this, "PrintBtn", Str("Печать"));
    PrintBtn->setToolTip(Str("Печать справочника диагнозов"));
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    ModeCB->addItem(Str("по коду"), int(TDiaSearchMode::ByCode));
    ModeCB->addItem(Str("по наименованию"), int(TDiaSearchMode::ByName));
    SelectDefaultSearchMode(ModeCB, Str("ДИАГНОЗЫ"), Str("по наименованию"));
    top->addWidget(SearchBtn);
    top->addWidget(PrintBtn);
    top->addWidget(SearchE, 1);
    top->addWidget(ModeCB);

    // Groups.
    DliCaptionL = new QLabel(Str("Группы"), this);
    DliGrid = MakeGrid("DliGrid", {Str("Код"), Str("Наименование")}, true);
    DliBar = MakeBar(DliGrid, {{Str("Новая группа"), [this] { InsDli(); }},
                               {Str("Изменить группу"), [this] { UpdDli(); }},
                               {Str("Удалить группу"), [this] { DelDli(); }}});
    QWidget* groups = Column(this, {DliCaptionL, DliBar, DliGrid}, 2);

    // Between groups and diagnoses.
    IncludeBtn = Button(this, "IncludeBtn", Str("&Включить диагнозы в группу"));
    ExcludeBtn = Button(this, "ExcludeBtn", Str("&Исключить диагнозы из группы"));
    auto* middleBar = new QWidget(this);
    auto* mb = new QVBoxLayout(middleBar);
    mb->setContentsMargins(0, 0, 0, 0);
    mb->addStretch(1);
    mb->addWidget(IncludeBtn);
    mb->addWidget(ExcludeBtn);
    mb->addStretch(1);

    // Diagnoses.
    DiaCaptionL = new QLabel(this);
    DiaCaptionL->setObjectName(QStringLiteral("DiaCaptionL"));
    ByGroupChk = Check(this, "ByGroupChk", "По группе");
    ByGroupChk->setToolTip(Str("Показывать диагнозы по группам"));
    DiaGrid = MakeGrid("DiaGrid", {Str("Код"), Str("Наименование")}, true);
    DiaBar = MakeBar(DiaGrid, {{Str("Новый диагноз"), [this] { InsDia(); }},
                               {Str("Изменить диагноз"), [this] { UpdDia(); }},
                               {Str("Удалить диагноз"), [this] { DelDia(); }}});
    DiaBar->addWidget(ByGroupChk);
    auto* address = new QGroupBox(Str("Адресация"), this);
    auto* al = new QVBoxLayout(address);
    auto* cab = new QHBoxLayout;
    ByCabChk = Check(address, "ByCabChk", "По помещению:");
    CabE = new QLineEdit(address);
    CabE->setReadOnly(true);
    CabBtn = Button(address, "CabBtn", QStringLiteral("..."));
    cab->addWidget(ByCabChk);
    cab->addWidget(CabE, 1);
    cab->addWidget(CabBtn);
    auto* obj = new QHBoxLayout;
    ByObjChk = Check(address, "ByObjChk", "По объекту:", true);
    ObjE = new QLineEdit(address);
    ObjE->setObjectName(QStringLiteral("ObjE"));
    ObjE->setReadOnly(true);
    ObjBtn = Button(address, "ObjBtn", QStringLiteral("..."));
    obj->addWidget(ByObjChk);
    obj->addWidget(ObjE, 1);
    obj->addWidget(ObjBtn);
    al->addLayout(cab);
    al->addLayout(obj);
    QWidget* dias = Column(this, {DiaCaptionL, DiaBar, DiaGrid, address}, 2);

    // Standard.
    JdiCaptionL = new QLabel(this);
    JdiCaptionL->setObjectName(QStringLiteral("JdiCaptionL"));
    JdiGrid = MakeGrid("JdiGrid", {Str("Код "), QString(), Str("К-во")}, false);
    JdiBar = MakeBar(JdiGrid, {{Str("Добавить услугу в схему лечения"), [this] { AddServices(); }},
                               {Str("Изменить услугу в схеме лечения"), [this] { UpdJdi(); }},
                               {Str("Удалить услугу из схемы лечения"), [this] { DelJdi(); }}});
    auto* options = new QGroupBox(Str("Опции"), this);
    auto* ol = new QVBoxLayout(options);
    WithStdChk = Check(options, "WithStdChk", "Только имеющие стандарт");
    PrintStdChk = Check(options, "PrintStdChk", "Печатать со стандартом");
    SmallFontChk = Check(options, "SmallFontChk", "Мелким шрифтом", true);
    for (QCheckBox* c : {WithStdChk, PrintStdChk, SmallFontChk})
        ol->addWidget(c);
    QWidget* standard = Column(this, {JdiCaptionL, JdiBar, JdiGrid, options}, 2);

    // Left edge: division links of the groups.
    AttachBtn = Button(this, "AttachBtn", QStringLiteral("+"));
    AttachBtn->setToolTip(Str("Прикрепить группу к подразделению"));
    DetachBtn = Button(this, "DetachBtn", QStringLiteral("-"));
    DetachBtn->setToolTip(Str("Открепить группу от подразделения"));
    auto* edge = new QVBoxLayout;
    edge->addWidget(AttachBtn);
    edge->addWidget(DetachBtn);
    edge->addStretch(1);

    auto* split = new QSplitter(this);
    split->addWidget(groups);
    split->addWidget(middleBar);
    split->addWidget(dias);
    split->addWidget(standard);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(2, 3);
    split->setStretchFactor(3, 3);
    split->setSizes({260, 190, 420, 420});
    for (QPushButton* b : {AttachBtn, DetachBtn})
        b->setFixedWidth(28);
    auto* body = new QHBoxLayout;
    body->addLayout(edge);
    body->addWidget(split, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    // Triggers.
    const auto dia = [this] { Run([this] { InitRefreshQueryDia(); }); };
    connect(SearchE, &QLineEdit::textChanged, this, dia);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, dia);
    for (QCheckBox* c : {WithStdChk, ByGroupChk, ByObjChk})
        connect(c, &QCheckBox::toggled, this, dia);
    connect(SearchBtn, &QPushButton::clicked, this, &TDiasForm::InitRefreshAll);
    connect(ByCabChk, &QCheckBox::toggled, this, &TDiasForm::InitRefreshAll);
    connect(PrintBtn, &QPushButton::clicked, this, [this] { Run([this] { Print(); }); });
    connect(DliGrid, &QTableWidget::cellClicked, this, [this] {
        if (!ByGroupChk->isChecked())
            ByGroupChk->setChecked(true);
    });
    connect(DliGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (!FRefreshing && ByGroupChk->isChecked())
            Run([this] { InitRefreshQueryDia(); });
    });
    connect(DiaGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (!FRefreshing)
            Run([this] { RefreshJdi(); });
    });
    connect(DliGrid, &QTableWidget::cellDoubleClicked, this, [this] { UpdDli(); });
    connect(DiaGrid, &QTableWidget::cellDoubleClicked, this, [this] { UpdDia(); });
    connect(JdiGrid, &QTableWidget::cellDoubleClicked, this, [this] { UpdJdi(); });
    connect(DliGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        DliOrder = c == 0 ? QStringLiteral("DLI_CODE") : QStringLiteral("DLI_NAME");
        Run([this] { InitRefreshQueryDli(); });
    });
    connect(DiaGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        DiaOrder = c == 0 ? QStringLiteral("DIA_CODE") : QStringLiteral("DIA_TEXT");
        Run([this] { InitRefreshQueryDia(); });
    });
    connect(IncludeBtn, &QPushButton::clicked, this, [this] { Run([this] { IncludeDias(); }); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { Run([this] { ExcludeDias(); }); });
    connect(AttachBtn, &QPushButton::clicked, this,
            [this] { Run([this] { AttachGroups(true); }); });
    connect(DetachBtn, &QPushButton::clicked, this,
            [this] { Run([this] { AttachGroups(false); }); });
    connect(CabBtn, &QPushButton::clicked, this, &TDiasForm::PickRoom);
    connect(ObjBtn, &QPushButton::clicked, this, &TDiasForm::PickObj);
    ApplyRights();
    ApplyCaptions();
}

QTableWidget* TDiasForm::MakeGrid(const char* name, const QStringList& titles, bool multi)
{
    auto* g = new QTableWidget(0, int(titles.size()), this);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setColumnWidth(0, 70);
    g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    return g;
}

QToolBar* TDiasForm::MakeBar(QTableWidget* grid,
                             const QList<std::pair<QString, std::function<void()>>>& commands)
{
    auto* bar = new QToolBar(this);
    static const char* menu[] = {"&Вставить", "&Изменить", "&Удалить"};
    static const Qt::Key keys[] = {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete};
    for (int i = 0; i < commands.size(); ++i) {
        const auto run = [this, f = commands[i].second] { Run(f); };
        static const char* shortText[] = {"Добавить", "Изменить", "Удалить"};
        QAction* tool = bar->addAction(Str(shortText[i]), this, run);
        tool->setToolTip(commands[i].first);
        tool->setObjectName(grid->objectName() + QString::number(i));
        auto* item = new QAction(Str(menu[i]), grid);
        item->setShortcut(keys[i]);
        item->setShortcutContext(Qt::WidgetShortcut);
        connect(item, &QAction::triggered, this, run);
        grid->addAction(item);
    }
    return bar;
}

void TDiasForm::ApplyRights()
{
    const bool readOnly = HasUserFunction(DiasReadOnlyRight);
    for (QTableWidget* g : {DliGrid, DiaGrid, JdiGrid}) {
        g->setContextMenuPolicy(readOnly ? Qt::NoContextMenu : Qt::ActionsContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(!readOnly);
    }
    for (QToolBar* bar : {DliBar, DiaBar, JdiBar})
        bar->setVisible(!readOnly);
    for (QPushButton* b : {IncludeBtn, ExcludeBtn, AttachBtn, DetachBtn})
        b->setEnabled(!readOnly);
}

void TDiasForm::Run(const std::function<void()>& command)
{
    RunShowingErrors(command);
}

void TDiasForm::Activate()
{
    MainState().ActiveFormCode = 10;
    ApplyGridFontStyle(this);
    ApplyRights();
    ApplyCaptions();
}

void TDiasForm::ApplyCaptions()
{
    FCaptions = DiasCaptions(ProfileCode);
    setWindowTitle(FCaptions.Window);
    ShowDiaCaption();
    JdiCaptionL->setText(FCaptions.Standard);
    JdiGrid->horizontalHeaderItem(1)->setText(FCaptions.StandardColumn);
    // The standard's column title ("Диагностика | Лечение | Препараты") shows whole between the
    // code and the quantity: the grid is never narrower than the three titles need.
    QHeaderView* header = JdiGrid->horizontalHeader();
    JdiGrid->setColumnWidth(2, header->sectionSizeHint(2));
    JdiGrid->setMinimumWidth(
        JdiGrid->columnWidth(0) + header->sectionSizeHint(1) + JdiGrid->columnWidth(2) +
        JdiGrid->verticalScrollBar()->sizeHint().width() + 2 * JdiGrid->frameWidth());
}

void TDiasForm::ShowDiaCaption()
{
    DiaCaptionL->setText(FCaptions.List + QStringLiteral(" - ") + QString::number(FDias.size()));
}

void TDiasForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

void TDiasForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Activate();
    if (FShown)
        return;
    FShown = true;
    {
        const QSignalBlocker block(ByCabChk);
        double cab = double(CabNo);
        InitJobCabFilter(cab, ByCabChk, CabE);
        CabNo = qint64(cab);
    }
    InitRefreshAll();
    SearchE->setFocus();
}

void TDiasForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        Run([this] { InitRefreshQueryDia(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDiasForm::InitRefreshAll()
{
    Run([this] {
        InitRefreshQueryDli();
        InitRefreshQueryDia();
    });
}

void TDiasForm::Fill(QTableWidget* grid, QList<TRow>& rows, const TBuiltSql& b, const char* key,
                     const char* code, const char* name, qint64 keep, const char* quantity)
{
    TQuery q(&FDb);
    rows.clear();
    for (OpenBuilt(q, b); !q.Eof(); q.Next())
        rows << TRow{q.FieldByName(QLatin1String(key)).AsLargeInt(),
                     q.FieldByName(QLatin1String(code)).AsString(),
                     q.FieldByName(QLatin1String(name)).AsString(),
                     quantity ? q.FieldByName(QLatin1String(quantity)).AsFloat() : 0};
    const bool refreshing = FRefreshing;
    FRefreshing = true;
    grid->clearContents();
    grid->setRowCount(int(rows.size()));
    if (quantity)
        for (int r = 0; r < rows.size(); ++r)
            grid->setItem(r, 2, new QTableWidgetItem(QString::number(rows[r].Quantity)));
    ShowCodeNameRows(grid, rows, keep);
    FRefreshing = refreshing;
}

void TDiasForm::InitRefreshQueryDli()
{
    const TNavigatorState& nav = NavigatorState();
    TDliFilter f;
    f.ByDiv = nav.ByDiv;
    f.DivNo = qint64(nav.CurDivNo);
    f.WithChildren = nav.ByChild;
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = DliOrder;
    Fill(DliGrid, FGroups, BuildDliSql(f), "DLI_NO", "DLI_CODE", "DLI_NAME", CurrentGroup());
    DliCaptionL->setText(Str("Группы - ") + QString::number(FGroups.size()));
}

TDiaFilter TDiasForm::DiaFilter() const
{
    const TNavigatorState& nav = NavigatorState();
    TDiaFilter f;
    f.Mode = TDiaSearchMode(ModeCB->currentData().toInt());
    f.Text = SearchE->text();
    f.ByGroup = ByGroupChk->isChecked();
    f.GroupNo = CurrentGroup();
    f.ByObject = ByObjChk->isChecked();
    f.ObjectNo = ObjNo;
    f.WithStandard = WithStdChk->isChecked();
    f.ByDiv = nav.ByDiv;
    f.DivNo = qint64(nav.CurDivNo);
    f.WithChildren = nav.ByChild;
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = DiaOrder;
    return f;
}

void TDiasForm::InitRefreshQueryDia()
{
    Fill(DiaGrid, FDias, BuildDiaSql(DiaFilter()), "DIA_NO", "DIA_CODE", "DIA_TEXT", CurrentDia());
    ShowDiaCaption();
    IncludeBtn->setEnabled(!ByGroupChk->isChecked() && !HasUserFunction(DiasReadOnlyRight));
    ExcludeBtn->setEnabled(ByGroupChk->isChecked() && !HasUserFunction(DiasReadOnlyRight));
    RefreshJdi();
}

void TDiasForm::RefreshJdi()
{
    Fill(JdiGrid, FJdis, BuildJdiSql(CurrentDia()), "JDI_NO", "JOB_DENOTE", "JOB_NAME",
         CurrentJdi(), "JDI_JOB_QNT");
}

qint64 TDiasForm::CurrentGroup() const
{
    const int r = DliGrid->currentRow();
    return r >= 0 && r < FGroups.size() ? FGroups[r].No : 0;
}

qint64 TDiasForm::CurrentDia() const
{
    const int r = DiaGrid->currentRow();
    return r >= 0 && r < FDias.size() ? FDias[r].No : 0;
}

qint64 TDiasForm::CurrentJdi() const
{
    const int r = JdiGrid->currentRow();
    return r >= 0 && r < FJdis.size() ? FJdis[r].No : 0;
}

QList<int> TDiasForm::SelectedRows(QTableWidget* grid) const
{
    return SelectedRowsInOrder(grid);
}

TDiaPresets TDiasForm::Presets() const
{
    TDiaPresets p;
    const TNavigatorState& nav = NavigatorState();
    if (nav.ByDiv)
        p.DivNo = qint64(nav.CurDivNo);
    if (ByCabChk->isChecked())
        p.CabNo = CabNo;
    return p;
}

// --- groups
// ---------------------------------------------------------------------------------------

void TDiasForm::InsDli()
{
    TDliRecord r;
    if (!EditDli(FDb, this, r, Presets()))
        return;
    InitRefreshQueryDli();
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups[i].No == r.No)
            DliGrid->setCurrentCell(i, 0);
}

void TDiasForm::UpdDli()
{
    if (CurrentGroup() == 0) {
        if (!HasUserFunction(DiasReadOnlyRight))
            InsDli();
        return;
    }
    TDliRecord r = ReadDli(FDb, CurrentGroup());
    if (EditDli(FDb, this, r))
        InitRefreshQueryDli();
}

void TDiasForm::DelDli()
{
    const qint64 no = CurrentGroup();
    if (no == 0)
        return;
    if (Dialogs().Question(Str("При удалении группы удаляется только группа и ее связи с "
                               "записями. Информационные записи, входящие в состав группы, из "
                               "базы УДАЛЕНЫ НЕ БУДУТ. Удалить группу ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const int row = DliGrid->currentRow();
    DeleteDli(FDb, no);
    if (row > 0)
        DliGrid->setCurrentCell(row - 1, 0);
    InitRefreshQueryDli();
    InitRefreshQueryDia();
}

void TDiasForm::AttachGroups(bool attach)
{
    QList<int> rows = SelectedRows(DliGrid);
    if (rows.isEmpty() && DliGrid->currentRow() >= 0)
        rows << DliGrid->currentRow();
    if (rows.isEmpty())
        return;
    const TNavigatorState& nav = NavigatorState();
    if (attach && nav.CurDivNo == 0) {
        ShowMessage(Str("Не выбрано подразделение в навигаторе."));
        return;
    }
    const QString question = attach ? Str("Прикрепить выделенные группы к подразделению <") +
                                          nav.CurDivName + QStringLiteral(">?")
                                    : Str("Открепить выделенные группы от подразделения?");
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    RequireDiasWritable();
    TTransactionScope tx(&FDb);
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("update DIALISTS set DLI_DIV_NO = :DivNo where DLI_NO = :DliNo"));
    for (int r : rows) {
        q.SetParam(QStringLiteral("DivNo"), attach ? qint64(nav.CurDivNo) : 0);
        q.SetParam(QStringLiteral("DliNo"), FGroups[r].No);
        q.ExecSql();
    }
    tx.Commit();
    InitRefreshQueryDli();
}

// --- diagnoses
// ------------------------------------------------------------------------------------

void TDiasForm::InsDia()
{
    TDiaRecord r;
    if (!EditDia(FDb, this, r, Presets()))
        return;
    if (ByGroupChk->isChecked() && CurrentGroup() != 0)
        InsDiaLis(FDb, CurrentGroup(), r.No);
    InitRefreshQueryDia();
    for (int i = 0; i < FDias.size(); ++i)
        if (FDias[i].No == r.No)
            DiaGrid->setCurrentCell(i, 0);
}

void TDiasForm::UpdDia()
{
    if (CurrentDia() == 0)
        return;
    TDiaRecord r = ReadDia(FDb, CurrentDia());
    if (EditDia(FDb, this, r))
        InitRefreshQueryDia();
}

void TDiasForm::DelDia()
{
    if (SelectedRows(DiaGrid).size() >= 2) {
        ShowMessage(Str("Записи удаляются по одной. Выделите только одну запись для удаления."));
        return;
    }
    const qint64 no = CurrentDia();
    if (no == 0)
        return;
    const QString refusal = DiaReferenceMessage(FDb, no);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    const int row = DiaGrid->currentRow();
    if (Dialogs().Question(Str("Удалить запись <") + FDias[row].Name + QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    DeleteDia(FDb, no);
    if (row > 0)
        DiaGrid->setCurrentCell(row - 1, 0);
    InitRefreshQueryDia();
}

void TDiasForm::IncludeDias()
{
    const qint64 group = CurrentGroup();
    if (group == 0) {
        ShowMessage(Str("Список групп для включения пуст."));
        return;
    }
    const QList<int> rows = SelectedRows(DiaGrid);
    if (rows.isEmpty()) {
        ShowMessage(Str("Не выделено ни одной записи для включения в группу. Чтобы выделить "
                        "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                        "клавиатуры."));
        return;
    }
    const QString groupName = FGroups[DliGrid->currentRow()].Name;
    if (Dialogs().Question(Str("Включить выделенные записи в группу <") + groupName +
                               QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QList<std::pair<qint64, QString>> dias;
    for (int r : rows)
        dias << std::pair{FDias[r].No, FDias[r].Name};
    for (const QString& warning : IncludeDiasInGroup(FDb, group, groupName, dias))
        ShowWarning(warning);
    ByGroupChk->setChecked(true);
}

void TDiasForm::ExcludeDias()
{
    const QList<int> rows = SelectedRows(DiaGrid);
    if (rows.isEmpty()) {
        ShowMessage(Str("Не выделено ни одного диагноза для исключения из группы. Чтобы выделить "
                        "диагнозы, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + "
                        "стрелки клавиатуры."));
        return;
    }
    const qint64 group = CurrentGroup();
    if (group == 0)
        return;
    if (Dialogs().Question(Str("Исключить выделенные записи из группы <") +
                               FGroups[DliGrid->currentRow()].Name + QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QList<qint64> keys;
    for (int r : rows)
        keys << FDias[r].No;
    TTransactionScope tx(&FDb);
    for (qint64 no : keys)
        DelDiaLis(FDb, group, no);
    tx.Commit();
    InitRefreshQueryDia();
}

// --- standard
// -------------------------------------------------------------------------------------

void TDiasForm::AddServices()
{
    const qint64 dia = CurrentDia();
    if (FDias.isEmpty() || dia == 0) {
        ShowMessage(Str("Список <") + FCaptions.List + Str("> пуст."));
        return;
    }
    TServiceSetRequest request;
    request.TariffNo = PreDM() ? PreDM()->TrfNo : 0;
    QList<TServiceSetRow> rows;
    if (!PickServiceSet(request, rows))
        return;
    QStringList present;
    AddStandardRows(FDb, dia, rows, &present);
    RefreshJdi();
    if (!present.isEmpty())
        ShowWarning(Str("Эта услуга уже присутствует в стандарте: ") +
                    present.join(QStringLiteral(", ")));
}

void TDiasForm::UpdJdi()
{
    const qint64 dia = CurrentDia();
    if (dia == 0)
        return;
    const QString text = FDias[DiaGrid->currentRow()].Name;
    TJdiRecord r;
    if (CurrentJdi() != 0)
        r = ReadJdi(FDb, CurrentJdi());
    else if (HasUserFunction(DiasReadOnlyRight))
        return; // an empty list offers nothing to look at, and nothing may be added
    else
        r.DiaNo = dia;
    if (!EditJdi(FDb, this, r, text))
        return;
    RefreshJdi();
    for (int i = 0; i < FJdis.size(); ++i)
        if (FJdis[i].No == r.No)
            JdiGrid->setCurrentCell(i, 0);
}

void TDiasForm::DelJdi()
{
    const qint64 no = CurrentJdi();
    if (no == 0)
        return;
    const int row = JdiGrid->currentRow();
    if (Dialogs().Question(Str("Исключить запись <") + FJdis[row].Name + Str("> из списка?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    DeleteJdi(FDb, no);
    if (row > 0)
        JdiGrid->setCurrentCell(row - 1, 0);
    RefreshJdi();
}

// --- filters and print
// ----------------------------------------------------------------------------

void TDiasForm::PickRoom()
{
    QLineEdit code;
    QLineEdit name;
    const double no = PickCabinet(&name, &code);
    if (no == 0)
        return; // a cancelled pick keeps the room
    CabNo = qint64(no);
    CabE->setText(name.text());
    if (ByCabChk->isChecked())
        InitRefreshAll();
    else
        ByCabChk->setChecked(true);
}

void TDiasForm::PickObj()
{
    qint64 key = ObjNo;
    QString name;
    if (!PickObject(FDb, this, key, name))
        return;
    ObjNo = key;
    ObjE->setText(name);
    const QSignalBlocker block(ByObjChk);
    ByObjChk->setChecked(true);
    InitRefreshAll();
}

void TDiasForm::Print()
{
    TDiasPrintOptions o;
    o.OrgName = OurOrganisationName(FDb);
    o.SearchModeText = ModeCB->currentText();
    o.SearchText = SearchE->text();
    o.WithStandard = PrintStdChk->isChecked();
    o.SmallFont = SmallFontChk->isChecked();
    const TReportDocument document = BuildDiasReport(FDb, DiaFilter(), o);
    auto preview = CreateReportPreview(document, this);
    ShowModal(preview.get());
}
