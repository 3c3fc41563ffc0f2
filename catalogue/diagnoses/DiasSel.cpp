/*
 * A dialog for choosing a diagnosis or a diagnosis group, used in two ways. PickDiagnosis runs it
 * modally and reads the current rows afterwards; after SetCourse it stays open instead, and each
 * click on a diagnosis inserts a record for the course and reports its number to a callback.
 * Filter changes rebuild the SQL and reload the lists, and FGroups and FDias mirror the grid rows,
 * so a row index leads back to its record. FRefreshing keeps signals raised during a reload from
 * starting further ones. The library picker functions at the end wrap the modal use.
 */
#include "catalogue/diagnoses/DiasSel.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

// Window title and the diagnoses caption by profile. The captions that start with "C" start
// with the Latin capital C, as the program always showed them.
std::pair<QString, QString> Captions(const QString& profile)
{
    // Spaces around the code and its letter case don't matter: " karvdent " is matched as
    // KARVDENT. A code that matches no branch gets the plain diagnosis captions at the end.
    const QString p = profile.trimmed().toUpper();
    if (p == QLatin1String("KARVSALE") || p == QLatin1String("KARVSTAFF") ||
        p == QLatin1String("KARVWARE"))
        return {Str("Выбор стандарта работы"), Str("Cтандарты работ")};
    if (p == QLatin1String("KARVHOME"))
        return {Str("Выбор стандарта обслуживания"), Str("Cтандарты обслуживания")};
    if (p == QLatin1String("KARVFOOD"))
        return {Str("Выбор стандартного набора блюд"), Str("Cтандартные наборы блюд")};
    if (p == QLatin1String("KARVELIN") || p == QLatin1String("KARVDENT"))
        return {Str("Выбор диагноза и/или стандарта лечения"), Str("Диагнозы / стандарты лечения")};
    return {Str("Выбор диагнозов"), Str("Диагнозы")};
}

} // namespace

// Inserts one ORDDIA record for the course and returns its new key. The key is taken and the row
// inserted inside one transaction scope, and the number is returned only after Commit, so a caller
// never gets a number whose insert has thrown.
qint64 AddCourseDiagnosis(TDatabase& db, const TDiaCourse& c, qint64 diaNo, qint64 objNo,
                          int location)
{
    TTransactionScope tx(&db);
    const qint64 no = NewTableKeyOn(db, OrdDiaTableNo);
    TQuery q(&db);
    q.SetSql(QStringLiteral("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, "
                            "ODI_DOC_NO, ODI_DATE, ODI_OBJ_NO, ODI_LOC) values (:OdiNo, :OdiOrdNo, "
                            ":OdiDiaNo, :OdiPatNo, :OdiDocNo, :OdiDate, :OdiObjNo, :OdiLoc)"));
    q.SetParam(QStringLiteral("OdiNo"), no);
    q.SetParam(QStringLiteral("OdiOrdNo"), c.OrdNo);
    q.SetParam(QStringLiteral("OdiDiaNo"), diaNo);
    q.SetParam(QStringLiteral("OdiPatNo"), c.PatNo);
    q.SetParam(QStringLiteral("OdiDocNo"), c.DocNo);
    // A course without a valid start date stores NULL in ODI_DATE.
    q.SetParam(QStringLiteral("OdiDate"), c.Start.isValid() ? QVariant(c.Start) : QVariant());
    q.SetParam(QStringLiteral("OdiObjNo"), objNo);
    q.SetParam(QStringLiteral("OdiLoc"), location);
    q.ExecSql();
    tx.Commit();
    return no;
}

TDiasSelForm::TDiasSelForm(TDatabase& db, QWidget* parent) : QDialog(parent), FDb(db)
{
    AddDiasMessages();
    setObjectName(QStringLiteral("DiasSelForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const auto [title, list] = Captions(ProfileCode);
    setWindowTitle(title);

    auto* top = new QHBoxLayout;
    // The modes go in as ints because RefreshDias casts the combo's item data back to
    // TDiaSearchMode.
    MakeSearchPieces(
        this, "ДИАГНОЗЫ",
        {int(TDiaSearchMode::ByCode), int(TDiaSearchMode::ByName), int(TDiaSearchMode::All)},
        SearchBtn, SearchE, ModeCB);
    ByGroupChk = new QCheckBox(Str("По группе:"), this);
    ByGroupChk->setObjectName(QStringLiteral("ByGroupChk"));
    top->addWidget(SearchBtn);
    top->addWidget(SearchE, 1);
    top->addWidget(ModeCB);
    top->addWidget(ByGroupChk);

    auto* groups = new QWidget(this);
    auto* gl = new QVBoxLayout(groups);
    gl->setContentsMargins(0, 0, 0, 0);
    GroupsCaptionL = new QLabel(Str("Группы"), groups);
    GroupsGrid = CodeNameGrid(groups, "GroupsGrid");
    gl->addWidget(GroupsCaptionL);
    gl->addWidget(GroupsGrid, 1);
    auto* dias = new QWidget(this);
    auto* dl = new QVBoxLayout(dias);
    dl->setContentsMargins(0, 0, 0, 0);
    DiasCaptionL = new QLabel(list, dias);
    DiasCaptionL->setObjectName(QStringLiteral("DiasCaptionL"));
    DiasGrid = CodeNameGrid(dias, "DiasGrid");
    dl->addWidget(DiasCaptionL);
    dl->addWidget(DiasGrid, 1);
    auto* split = new QSplitter(this);
    split->addWidget(groups);
    split->addWidget(dias);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);

    auto* address = new QGroupBox(Str("Адресация"), this);
    auto* al = new QHBoxLayout(address);
    ByDivChk = new QCheckBox(Str("По подразделению:"), address);
    ByDivChk->setObjectName(QStringLiteral("ByDivChk"));
    ByDivChk->setChecked(true);
    ChildChk = new QCheckBox(Str("и ниже"), address);
    ChildChk->setObjectName(QStringLiteral("ChildChk"));
    ChildChk->setChecked(true);
    ChildChk->setToolTip(Str("Показывать записи по выбранному подразделению, включая его "
                             "нижестоящие подразделения"));
    ByCabChk = new QCheckBox(Str("По помещению:"), address);
    ByCabChk->setObjectName(QStringLiteral("ByCabChk"));
    CabE = new QLineEdit(address);
    CabE->setReadOnly(true);
    CabBtn = new QPushButton(QStringLiteral("..."), address);
    CabBtn->setToolTip(Str("Выбор помещения"));
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter
    // press one while the user is typing a search.
    CabBtn->setAutoDefault(false);
    al->addWidget(ByDivChk);
    al->addWidget(ChildChk);
    al->addSpacing(12);
    al->addWidget(ByCabChk);
    al->addWidget(CabE, 1);
    al->addWidget(CabBtn);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(address, 1);
    bottom->addWidget(OKBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // Search text, mode and the group box narrow the diagnoses alone, so these signals leave the
    // groups as they are. The text signal fires on each edit, so the list follows the typing.
    const auto dias_ = [this] { Guarded([this] { RefreshDias(); }); };
    connect(SearchE, &QLineEdit::textChanged, this, dias_);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, dias_);
    connect(ByGroupChk, &QCheckBox::toggled, this, dias_);
    connect(SearchBtn, &QPushButton::clicked, this, &TDiasSelForm::InitRefreshAll);
    // The division and room filters apply to both lists, hence the full reload. showEvent sets
    // FRefreshing while it presets these boxes, so the presets cause no reload of their own.
    for (QCheckBox* box : {ByDivChk, ChildChk, ByCabChk})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!FRefreshing)
                InitRefreshAll();
        });
    // Clicking a group turns the group filter on. Ticking the box reloads through its toggled
    // signal; if it is already ticked no signal would come, so the reload is called directly.
    connect(GroupsGrid, &QTableWidget::cellClicked, this, [this] {
        if (ByGroupChk->isChecked())
            Guarded([this] { RefreshDias(); });
        else
            ByGroupChk->setChecked(true);
    });
    // Covers moves without a click, such as the arrow keys. FRefreshing filters out the moves made
    // while RefreshGroups refills the grid, and FShown those made before the first show has
    // finished.
    connect(GroupsGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (!FRefreshing && FShown)
            Guarded([this] { RefreshDias(); });
    });
    // Column 0 sorts by code, any other by name. The sort is done by the query, so a header click
    // means a reload.
    connect(GroupsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        GroupsOrder = c == 0 ? QStringLiteral("DLI_CODE") : QStringLiteral("DLI_NAME");
        Guarded([this] { RefreshGroups(); });
    });
    connect(DiasGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        DiasOrder = c == 0 ? QStringLiteral("DIA_CODE") : QStringLiteral("DIA_TEXT");
        Guarded([this] { RefreshDias(); });
    });
    connect(DiasGrid, &QTableWidget::cellClicked, this, &TDiasSelForm::DiaClicked);
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        QLineEdit name, code;
        const double no = PickCabinet(&name, &code);
        if (no == 0)
            return; // a cancelled pick keeps the room
        CabNo = qint64(no);
        CabE->setText(name.text());
        // As with the group box: ticking it reloads by signal, and an already ticked one needs the
        // direct call to apply the new room.
        if (ByCabChk->isChecked())
            InitRefreshAll();
        else
            ByCabChk->setChecked(true);
    });
    // In the course mode the records are already inserted, so the button just closes the window.
    // Otherwise it returns 1, the result PickDiagnosis takes as a choice.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FWithCourse)
            close();
        else
            done(1);
    });

    // Screens up to 768 high, or no screen at all, give a height of 750; taller ones give 80
    // percent, so 1080 gives 864.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    resize(820, screenHeight <= 768 ? 750 : int(std::lround(screenHeight * 0.8)));
}

// Switches the form to adding records to a course. From here on closing deletes the form, so it
// must be created with new; the form on the stack in PickDiagnosis must not be passed here.
void TDiasSelForm::SetCourse(const TDiaCourse& course, std::function<void(qint64)> added)
{
    FWithCourse = true;
    FCourse = course;
    FAdded = std::move(added);
    setAttribute(Qt::WA_DeleteOnClose);
    // A row may also be dragged onto the course's diagnosis list.
    DiasGrid->setDragEnabled(true);
    DiasGrid->setDragDropMode(QAbstractItemView::DragOnly);
}

// Slots run their database work through this, since an exception must not escape from a slot into
// Qt's event loop.
void TDiasSelForm::Guarded(const std::function<void()>& work)
{
    RunShowingErrors(work);
}

// The first show applies the preset filters and loads the groups; later shows keep what the user
// has set. The diagnoses are not loaded here: they wait for a search, a filter change or a move
// among the groups.
void TDiasSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    ApplyGridFontStyle(this);
    FRefreshing = true;
    // The filter helper works with doubles, so the numbers are copied out and back. The division
    // name goes to a temporary field because the form has no place to show it.
    double div = double(DivNo), cab = double(CabNo);
    QLineEdit divName;
    InitJobDivCabFilter(div, cab, ByDivChk, CabE, &divName, ByCabChk);
    DivNo = qint64(div);
    CabNo = qint64(cab);
    Guarded([this] { RefreshGroups(); });
    FRefreshing = false;
    FShown = true;
    SearchE->setFocus();
}

// F10 reloads both lists. Enter is swallowed, as QDialog would otherwise use it to press the
// default button.
void TDiasSelForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TDiasSelForm::InitRefreshAll()
{
    Guarded([this] {
        // Groups come first: RefreshDias takes its group number from the current row of the groups
        // grid.
        RefreshGroups();
        RefreshDias();
    });
}

void TDiasSelForm::RefreshGroups()
{
    TDliFilter f;
    f.ByDiv = ByDivChk->isChecked();
    f.DivNo = DivNo;
    f.WithChildren = ChildChk->isChecked();
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = GroupsOrder;
    const TBuiltSql b = BuildDliSql(f);
    // Must be read before FGroups is cleared, because Current() looks the number up there by grid
    // row. It is then used to find the same group again after the reload.
    const qint64 current = Current().DliNo;
    TQuery q(&FDb);
    FGroups.clear();
    for (OpenBuilt(q, b); !q.Eof(); q.Next())
        FGroups << TRow{q.FieldByName(QStringLiteral("DLI_NO")).AsLargeInt(),
                        q.FieldByName(QStringLiteral("DLI_CODE")).AsString(),
                        q.FieldByName(QStringLiteral("DLI_NAME")).AsString()};
    // The old value is restored rather than set to false, because showEvent calls this with the
    // flag already raised and still needs it afterwards.
    const bool refreshing = FRefreshing;
    FRefreshing = true;
    ShowCodeNameRows(GroupsGrid, FGroups, current);
    FRefreshing = refreshing;
    GroupsCaptionL->setText(Str("Группы - ") + QString::number(FGroups.size()));
}

void TDiasSelForm::RefreshDias()
{
    TDiaFilter f;
    f.Mode = TDiaSearchMode(ModeCB->currentData().toInt());
    f.Text = SearchE->text();
    f.ByGroup = ByGroupChk->isChecked();
    // The number is 0 when no group row is current; ByGroup travels separately, so the SQL builder
    // sees both.
    f.GroupNo = Current().DliNo;
    f.ByDiv = ByDivChk->isChecked();
    f.DivNo = DivNo;
    f.WithChildren = ChildChk->isChecked();
    f.ByRoom = ByCabChk->isChecked();
    f.RoomNo = CabNo;
    f.Order = DiasOrder;
    const TBuiltSql b = BuildDiaSql(f);
    // Read before the clear for the same reason as in RefreshGroups: the grid row still matches
    // FDias at this point.
    const qint64 current = Current().DiaNo;
    TQuery q(&FDb);
    FDias.clear();
    for (OpenBuilt(q, b); !q.Eof(); q.Next())
        FDias << TRow{q.FieldByName(QStringLiteral("DIA_NO")).AsLargeInt(),
                      q.FieldByName(QStringLiteral("DIA_CODE")).AsString(),
                      q.FieldByName(QStringLiteral("DIA_TEXT")).AsString()};
    const QSignalBlocker block(DiasGrid);
    ShowCodeNameRows(DiasGrid, FDias, current);
    DiasCaptionL->setText(Str("Диагнозы - ") + QString::number(FDias.size()));
}

// Reads both grids independently, so a choice may hold a group, a diagnosis, both or neither. A
// side without a valid row keeps its defaults, and callers test its number against 0. The range
// checks also cover the time when a list is cleared but its grid still has the old rows.
TDiaChoice TDiasSelForm::Current() const
{
    TDiaChoice c;
    const int g = GroupsGrid->currentRow();
    if (g >= 0 && g < FGroups.size()) {
        c.DliNo = FGroups[g].No;
        c.DliCode = FGroups[g].Code;
        c.DliName = FGroups[g].Name;
    }
    const int d = DiasGrid->currentRow();
    if (d >= 0 && d < FDias.size()) {
        c.DiaNo = FDias[d].No;
        c.DiaCode = FDias[d].Code;
        c.DiaText = FDias[d].Name;
    }
    return c;
}

// One click is enough: it ends a modal pick with result 1, or adds the diagnosis to the course and
// leaves the window open for the next one.
void TDiasSelForm::DiaClicked()
{
    const TDiaChoice c = Current();
    if (c.DiaNo == 0)
        return;
    if (!FWithCourse) {
        done(1);
        return;
    }
    AddCurrentToCourse();
}

// Returns true once the record is inserted. The flag is set before the callback runs, so an error
// in the callback doesn't hide a record that already exists.
bool TDiasSelForm::AddCurrentToCourse()
{
    const TDiaChoice c = Current();
    if (!FWithCourse || c.DiaNo == 0)
        return false;
    bool added = false;
    Guarded([&] {
        const qint64 odi = AddCourseDiagnosis(FDb, FCourse, c.DiaNo);
        added = true;
        if (FAdded)
            FAdded(odi);
    });
    return added;
}

// Leaves the caller's choice untouched unless the dialog ends with 1 and at least a group or a
// diagnosis is current. A group alone is accepted, so callers that need a diagnosis must check
// DiaNo themselves.
bool PickDiagnosis(TDatabase& db, QWidget* parent, TDiaChoice& choice)
{
    TDiasSelForm form(db, parent);
    if (ShowModal(&form) != 1)
        return false;
    const TDiaChoice c = form.Current();
    if (c.DiaNo == 0 && c.DliNo == 0)
        return false;
    choice = c;
    return true;
}

// Serves both picker kinds with the same dialog and returns the half that was asked for. Ok
// depends on that half alone: a diagnosis request answered with just a group has DIA_NO 0 and Ok
// false. A cancelled dialog returns the result as it was first made, with no values added.
TLibPickResult PickLibraryDiagnosis(const TLibPickRequest& request)
{
    TLibPickResult result;
    TDiaChoice choice;
    if (!PickDiagnosis(RequireMainDatabase(), nullptr, choice))
        return result;
    if (request.Picker == TLibPicker::Dia) {
        result.Ok = choice.DiaNo != 0;
        result.Values.insert(QStringLiteral("DIA_NO"), choice.DiaNo);
        result.Values.insert(QStringLiteral("DIA_TEXT"), choice.DiaText);
    } else {
        result.Ok = choice.DliNo != 0;
        result.Values.insert(QStringLiteral("DLI_NO"), choice.DliNo);
        result.Values.insert(QStringLiteral("DLI_NAME"), choice.DliName);
    }
    return result;
}

// Both kinds share one function, which tells them apart by request.Picker; a further kind
// registered here would fall into its group branch.
void InstallDiagnosisPicker()
{
    RegisterLibPicker(TLibPicker::Dia, PickLibraryDiagnosis);
    RegisterLibPicker(TLibPicker::Dli, PickLibraryDiagnosis);
}
