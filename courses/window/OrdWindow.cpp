/*
 * Builds the course editor window: the head, four tabs of lists and text, a panel of functions
 * beside them, the totals and the bottom row. It also supplies the small rules and registration
 * points that such a window needs before it exists. The constructor takes over the values left in
 * the shared open context, creates the widgets, attaches list models to the queries, connects the
 * signals, adds the menus and finally applies the user's rights. That order matters, because each
 * stage uses objects or named actions made by an earlier one. The window and its handlers share
 * the course data module reached through Dm(), where the course row, the list queries, the sort
 * orders and the follow modes are kept.
 */
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A wheel turned over a closed choice box of the course is swallowed: the course's type, tariff,
// currency, payment method or warranty changes only when the user chooses one. A wheel passing
// over the "Профиль:" box at the window's foot, as the lists above it were scrolled, switched a
// course to "Mед" (or to another window's type) without a word, and OK stored it.
class TChoiceWheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    // Sees the events of the choice boxes before they do. The popup list of a combo box is a
    // separate widget without this filter, so a wheel still scrolls a list that has been opened.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true keeps the box from handling the wheel. Accepting the event also marks it
        // as used, so Qt does not go on to offer it to the widgets around the box.
        if (event->type() == QEvent::Wheel) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace OrdWindowParts {

// The Russian captions are UTF-8 literals, so they must be decoded explicitly. Wrapping them in
// QLatin1String, which is used here for object and column names, would garble any Cyrillic letter.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QString OrdNoF = QStringLiteral("ORD_NO");

// The function-local static is created on the first call, so registering a picker does not depend
// on the order in which source files initialise their globals. The reference is writable: the
// registration function below assigns through it.
TProgrammeServicesPicker& ProgrammePicker()
{
    static TProgrammeServicesPicker picker;
    return picker;
}
TDiagnosisListPrint& DiaListPrint()
{
    static TDiagnosisListPrint print;
    return print;
}

// Formats with two decimals and a dot whatever the system locale is, because QString::number uses
// the C locale: 1234.5 gives "1234.50", and no thousands separator appears.
QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

// Key 0 stands for "no record" in this window. It becomes an empty QVariant here, so that a
// missing reference is passed on as no value and not as the number 0.
QVariant Key(double k)
{
    return k != 0 ? QVariant(k) : QVariant();
}

// Fetches one text by key. The statement must name its parameter :No, since that is the name bound
// below.
QString Name(const char* sql, double key)
{
    // Without a key there is nothing to look up, so the empty name is returned without a trip to
    // the database.
    if (key == 0)
        return {};
    return SelectStr(QLatin1String(sql), {{QStringLiteral("No"), key}});
}

// A private setting of the logged-in user, empty when there is none.
QString OptionText(const char* field)
{
    // A missing data module, a closed options query and an unknown column all end in the empty
    // string. The order of the tests matters, as each one makes the next call possible. A caller
    // cannot tell these cases from an option left blank.
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabOptQuery().Active() || !pre->TabOptQuery().HasField(QLatin1String(field)))
        return {};
    return pre->TabOptQuery().FieldByName(QLatin1String(field)).AsString().trimmed();
}

// Key 0 gives an empty name through Name(), so an unfilled specialist field can be passed in
// without a test.
QString PersonName(double perNo)
{
    return Name("select PER_FULL_NAME from PERSONS where PER_NO = :No", perNo);
}

// The course columns of the four specialists in the order of the head's fields.
const char* const DocField[4] = {"ORD_DOC1_NO", "ORD_DOC3_NO", "ORD_DOC2_NO", "ORD_DOC4_NO"};

} // namespace OrdWindowParts

using namespace OrdWindowParts;

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default in Qt, so without this, Enter pressed in a field
    // could click whichever button Qt picked as the default.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Read-only is the default because most of these fields show the name of something chosen with the
// "..." button beside them. Fields the user types into, such as the title, the contract and the
// KO, pass false.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        ShowNamesFromStart(e);
    return e;
}

// The lists share whole-row selection and differ in whether several rows can be picked. With
// multi, the usual Ctrl and Shift selection works, which is what the commands on selected lines
// need.
QTableView* Grid(QWidget* parent, const char* name, bool multi)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
    // Cells are never edited in place. Changes go through the window's commands, which the
    // buttons, the double click and the menu actions call.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    // The context menu is made from the actions added to the grid itself, so what BuildMenus adds
    // is the menu and no separate QMenu is kept for the lists.
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    return g;
}

// A grid over one of the course lists: the named fields under their titles, in this order.
TQueryModel* Attach(QTableView* view, TQuery& query,
                    const QList<QPair<const char*, const char*>>& columns)
{
    // The model and the lambda below both keep hold of the query, so the query must stay alive for
    // as long as the list can be reset.
    auto* model = new TQueryModel(&query, view);
    QStringList shown;
    for (const auto& [field, title] : columns) {
        model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
        shown << QLatin1String(field);
    }
    model->AttachView(view);
    // The first field is the line's date, not its name: it keeps its own width (the name
    // column is fitted by the window).
    auto arrange = [view, &query, shown] {
        // The list may be attached while its query is still closed and has no columns to arrange.
        // In that case nothing happens now, and the model's reset brings the arranging later.
        if (query.Active())
            ArrangeGridColumns(view, query, shown, 0);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, arrange);
    // If the query is already open at this point, no reset need follow, so the columns are also
    // arranged once directly.
    arrange();
    return model;
}

} // namespace

// One shared instance serves as the hand-over place: an opener fills it just before creating the
// window, and the window's constructor takes the values and empties it. Values set after the
// constructor has run would reach the next window instead.
TOrdOpenContext& CourseOpenContext()
{
    static TOrdOpenContext context;
    return context;
}

// There is one slot, so a second registration replaces the first, and registering an empty picker
// takes the command away again.
void RegisterProgrammeServicesPicker(TProgrammeServicesPicker picker)
{
    ProgrammePicker() = std::move(picker);
}

// Lets a caller ask whether a picker is there before using it. It is false until one has been
// registered.
bool HasProgrammeServicesPicker()
{
    return bool(ProgrammePicker());
}

bool HasDiagnosisListPrint()
{
    return bool(DiaListPrint());
}

void RegisterDiagnosisListPrint(TDiagnosisListPrint print)
{
    DiaListPrint() = std::move(print);
}

// Chooses the specialists of a new course from the user's option. "0" takes the proposed one, "1"
// the user, "2" the client's lead, and "3" takes the proposed one and adds the client's lead as
// the second key. For example " 3 " with proposed 12 and client lead 40 is trimmed to "3" and
// gives {true, 12, 40, true}. The keys are not checked here, so option "2" for a client without a
// lead gives {true, 0, 0, false}.
TNewCourseDocs NewCourseDocs(const QString& option, double proposed, double userPerNo,
                             double clientLead)
{
    TNewCourseDocs d;
    const QString o = option.trimmed();
    if (o == u"0")
        d = {true, proposed, 0, false};
    else if (o == u"1")
        d = {true, userPerNo, 0, false};
    else if (o == u"2")
        d = {true, clientLead, 0, false};
    else if (o == u"3")
        d = {true, proposed, clientLead, true};
    // Not chosen yet (a new installation): the specialist the opener proposes, such as the
    // visit's.
    else if (o.isEmpty() && proposed != 0)
        d = {true, proposed, 0, false};
    // An unrecognised option, or a blank one without a proposed specialist, falls through all the
    // branches and returns the result as it was default-constructed.
    return d;
}

// Joins the window's caption and a name with a single dash. "Invoice - " and " Repair " give
// "Invoice - Repair".
QString CourseWindowTitle(const QString& caption, const QString& name)
{
    QString head = caption.trimmed();
    // Some captions end in a dash of their own, which would double the one added below. One dash
    // is removed, so "Invoice -" becomes "Invoice", and the second trim takes away the space that
    // stood before it.
    if (head.endsWith(u'-'))
        head = head.chopped(1).trimmed();
    const QString tail = name.trimmed();
    // With one part missing, the other is returned alone and no dangling dash is left. With both
    // missing, the result is empty.
    if (head.isEmpty() || tail.isEmpty())
        return head.isEmpty() ? tail : head;
    return head + QStringLiteral(" - ") + tail;
}

// Works out what may be changed in a course from plain values and a rights callback, touching
// neither the database nor the widgets. Several of these "rights" are bans: holding one takes
// something away. The blocks run from the weakest to the strongest, and a later block may override
// what an earlier one set, so their order must be kept.
TOrdGuards OrdEditGuards(bool newCourse, const QDateTime& start, bool paid,
                         const QDate& serverToday, const std::function<bool(int)>& hasRight)
{
    TOrdGuards g;
    // The comparison is by calendar day against the server's date, so a wrong clock on the
    // workstation does not decide it. A start late yesterday is backdated, one early this morning
    // is not, and a missing start never counts as backdated.
    const bool backdated = start.isValid() && start.date() < serverToday;
    // For a new course the dates are closed even when the start is today, since otherwise the user
    // could move it back by hand. The start is moved to now just when it was handed over already
    // backdated.
    if (newCourse && hasRight(CourseWindowRight::NoBackdatedNew)) {
        g.StartToNow = backdated;
        g.DatesDisabled = true;
    }
    // A stored course is restricted only when its start lies in the past. One that started today
    // stays open to a user with this ban.
    if (!newCourse && hasRight(CourseWindowRight::NoBackdatedEdit) && backdated) {
        g.DatesDisabled = true;
        g.Restriction = L("/#100066 Запрет исправлять счета задним числом/");
        g.Locked = true;
    }
    if (paid) {
        // This reads Locked before the next line sets it, so the two must not be swapped. A paid
        // course with no other lock gets PaidOnly true; a paid course already locked as backdated
        // gets PaidOnly false, so the stricter reason wins.
        g.PaidOnly = !g.Locked;
        g.Locked = true;
    }
    // Comes last because it outranks the rest: it withdraws the PaidOnly state that the block
    // above may have granted and closes OK as well.
    if (hasRight(CourseWindowRight::ReadOnly)) {
        g.Locked = true;
        g.PaidOnly = false;
        g.OkDisabled = true;
    }
    return g;
}

// --- construction
// ---------------------------------------------------------------------------------

TOrdWindowForm::TOrdWindowForm(const TOrdWindowParams& params, QWidget* parent)
    : TEditorForm(parent), FParams(params), FOpen(CourseOpenContext())
{
    // FOpen was initialised from the shared context in the initialiser list. Emptying the context
    // at once keeps these values from leaking into the next course window, which may be opened
    // without any.
    CourseOpenContext() = TOrdOpenContext();
    // Must come before the tabs and pages are built, because the builders already read captions by
    // number through GetMes: 659 and 661 for the two check boxes, and the titles of the code entry
    // grid.
    AddBuiltInMessages({
        {645, "Код"},
        {646, "Кол-во"},
        {654, "Диагнозы для удаления не выделены."},
        {655, "Удалить выделенные диагнозы?"},
        {658, "Удалить выделенные материалы?"},
        {659, "По диагнозу / стандарту:"},
        {660, "По диагнозу / стандарту: "},
        {661, "По номенклатуре:"},
        {662, "По номенклатуре: "},
        {663, "Сначала укажите тариф оплаты."},
    });
    setObjectName(QStringLiteral("OrdWindowForm"));
    setWindowTitle(params.Caption);
    TOrdsDM& dm = Dm();
    // The card entries have a query that belongs to this window, while the diagnoses, services and
    // materials use the queries of the data module. It has to exist before the note list is
    // attached to it further down.
    FNotes = std::make_unique<TQuery>(dm.Database());

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("HeadP"));
    // Also creates the title and number fields, which are children of the window and not of this
    // panel. They are placed in the title row later, so the head must be built before the layout.
    BuildHead(head);

    LeftPC = new QTabWidget(this);
    LeftPC->setObjectName(QStringLiteral("LeftPC"));
    DiaJobTS = BuildDiaJobTab();
    StfTS = BuildStfTab();
    NoteTS = BuildNoteTab();
    TextTS = BuildTextTab();
    LeftPC->addTab(DiaJobTS, FParams.JobsTabCaption.isEmpty() ? L("Диагнозы и услуги")
                                                              : FParams.JobsTabCaption);
    LeftPC->addTab(StfTS,
                   FParams.StfsTabCaption.isEmpty() ? L(" Материалы ") : FParams.StfsTabCaption);
    LeftPC->addTab(NoteTS, L(" Записи в карте "));
    LeftPC->addTab(TextTS, L("Текст"));

    // There are three pages for four tabs: the card entries tab has no function page of its own.
    // The current page therefore cannot simply be the index of the current tab.
    RightPC = new QStackedWidget(this);
    RightPC->setObjectName(QStringLiteral("RightPC"));
    JobsPage = BuildJobsPage();
    StfsPage = BuildStfsPage();
    TextPage = BuildTextPage();
    RightPC->addWidget(JobsPage);
    RightPC->addWidget(StfsPage);
    RightPC->addWidget(TextPage);
    // The cap works together with the stretch factor below: in a wide window the extra width goes
    // to the lists, not to the buttons.
    RightPC->setMaximumWidth(300);

    auto* central = new QSplitter(this);
    central->setObjectName(QStringLiteral("CentralSplitter"));
    central->addWidget(LeftPC);
    central->addWidget(RightPC);
    central->setStretchFactor(0, 1);

    // Totals row.
    auto* totals = new QGridLayout;
    // Takes the member pointer by reference, so one call both creates the label and stores it in
    // the window's field.
    auto label = [this](QLabel*& l, const char* name) {
        l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(80);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(TotalPrcAllL, "TotalPrcAllL");
    label(TotalPayAllL, "TotalPayAllL");
    label(TotalPriceL, "TotalPriceL");
    label(TotalPayL, "TotalPayL");
    CurCB = new QComboBox(this);
    CurCB->setObjectName(QStringLiteral("CurCB"));
    WarrantyCB = new QComboBox(this);
    WarrantyCB->setObjectName(QStringLiteral("WarrantyCB"));
    WarrantyCB->setEditable(false);
    // The first choice is blank and carries an empty value. Picking it writes no value to
    // ORD_WARRANTY, so a warranty chosen by mistake can be taken back.
    WarrantyCB->addItem(QString(), QVariant());
    for (int m : {1, 3, 6, 12, 24, 36})
        WarrantyCB->addItem(QString::number(m), m);
    CheckBtn =
        Button(this, "CheckBtn", L("&Печать чека"), L("Печать чека на фискальном регистраторе"));
    CheckBtn->setEnabled(false);
    auto caption = [this](const char* name, const char* text) {
        auto* l = new QLabel(L(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    totals->addWidget(caption("TotalPrcAllCapL", "Сумма всего:"), 0, 0);
    totals->addWidget(TotalPrcAllL, 0, 1);
    totals->addWidget(caption("TotalPayAllCapL", "Сумма всего с КО:"), 0, 2);
    totals->addWidget(TotalPayAllL, 0, 3);
    totals->addWidget(Underlined(caption("CurCapL", "Валюта:")), 0, 4);
    totals->addWidget(CurCB, 0, 5);
    totals->addWidget(caption("TotalPriceCapL", "Итого выполненные:"), 1, 0);
    totals->addWidget(TotalPriceL, 1, 1);
    totals->addWidget(caption("TotalPayCapL", "Итого выполненные с КО  -> к оплате:"), 1, 2);
    totals->addWidget(TotalPayL, 1, 3);
    totals->addWidget(new QLabel(L("Гарантия:"), this), 1, 4);
    auto* war = new QHBoxLayout;
    war->addWidget(WarrantyCB);
    war->addWidget(new QLabel(L("мес."), this));
    totals->addLayout(war, 1, 5);
    totals->addWidget(CheckBtn, 0, 6, 2, 1);

    // Bottom row.
    ProfileP = new QWidget(this);
    ProfileP->setObjectName(QStringLiteral("ProfileP"));
    auto* prof = new QHBoxLayout(ProfileP);
    prof->setContentsMargins(0, 0, 0, 0);
    ProfileCB = new QComboBox(ProfileP);
    ProfileCB->setObjectName(QStringLiteral("ProfileCB"));
    // "Mед" begins with the Latin M, as the stored choice always has.
    ProfileCB->addItem(QStringLiteral("M") + L("ед"), 101);
    // The number beside each caption is the course type that is written to ORD_TYPE when the user
    // picks the line, so captions may be reworded but the numbers must match the stored types.
    ProfileCB->addItem(L("Стом"), 102);
    ProfileCB->addItem(L("Счет"), 103);
    ProfileCB->addItem(L("Наряд"), 104);
    prof->addWidget(new QLabel(L("Профиль:"), ProfileP));
    prof->addWidget(ProfileCB);
    ProfileP->setVisible(params.ShowProfile);
    OKBtn = Button(this, "OKBtn", L("&OK"));
    CancelBtn = Button(this, "CancelBtn", L("О&тмена"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProfileP);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(TitleE, 1);
    titleRow->addWidget(new QLabel(L("Номер:"), this));
    titleRow->addWidget(NumberE);
    layout->addLayout(titleRow);
    layout->addWidget(head);
    layout->addWidget(central, 1);
    layout->addLayout(totals);
    layout->addLayout(bottom);

    // Lists.
    FDiaModel = Attach(DiaG, dm.TabDiaQuery(),
                       {{"ODI_DATE", "Дата"},
                        {"DIA_CODE", "Код Д"},
                        {"DIA_TEXT", "Диагноз"},
                        {"ODI_DIA_OD", "1"},
                        {"ODI_DIA_OS", "2"},
                        {"OBJ_CODE", "Объект"},
                        {"PER_FULL_NAME", "Врач"}});
    const QList<QPair<const char*, const char*>> jobColumns{
        {"OJB_DATE", "Дата"},          {"DIA_CODE", "Код Д"},
        {"JOB_DENOTE", "Код У"},       {"JOB_NAME", "Услуга"},
        {"OJB_JOB_PRC", "Цена"},       {"OJB_JOB_QNT", "К-во"},
        {"CALC_TOT_PRC", "Всего"},     {"OJB_JOB_KO", "КО"},
        {"CALC_TOT_PRK", "Всего КО"},  {"CUR_DENOTE", ""},
        {"PER_FULL_NAME", "Спец 1"},   {"PER_FULL_NAME_1", "Спец 2"},
        {"PER_FULL_NAME_2", "Спец 3"}, {"PER_FULL_NAME_3", "Спец 4"},
        {"CALC_CHECK", "#"},           {"OBJ_CODE", "Об"}};
    const QList<QPair<const char*, const char*>> stfColumns{
        {"OSF_DATE", "Дата"},      {"STUFF_NAME", "Материал"}, {"OSF_STF_GIV", "Выд"},
        {"OSF_STF_KRE", "Расх"},   {"UNIT_DENOTE", "ед."},     {"PER_FULL_NAME", "Спец"},
        {"CAB_CODE", "Каб"},       {"OSF_PLA_NUM", "РМ"},      {"OSF_STF_PRC", "Цена ед."},
        {"CALC_TOT_PRC", "Всего"}, {"CUR_DENOTE", ""},         {"OSF_WAR_NO", "Скл"}};
    // A window variant can bring its own columns; an empty list in the parameters means the
    // standard set above. The same rule holds for the materials below.
    FJobModel = Attach(JobG, dm.TabJobQuery(),
                       FParams.JobColumns.isEmpty() ? jobColumns : FParams.JobColumns);
    FStfModel = Attach(StfG, dm.TabStfQuery(),
                       FParams.StfColumns.isEmpty() ? stfColumns : FParams.StfColumns);
    FNoteModel = Attach(NoteG, *FNotes,
                        {{"NOTE_DATE", "Дата"},
                         {"PER_FULL_NAME", "Специалист"},
                         {"NOTE_TITLE", "Титул"},
                         {"NOTE_NOTE", "Комментарий"}});

    // Sorting by a column title; the date column gives the designed order.
    auto sorter = [this](QTableView* grid, QString TOrdsDM::*order, std::function<void()> refresh) {
        grid->horizontalHeader()->setSectionsClickable(true);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, grid, order, refresh](int section) {
                    auto* model = qobject_cast<TQueryModel*>(grid->model());
                    if (!model || !model->Query())
                        return;
                    // The signal reports the logical column, which stays the same when the user
                    // drags columns into another order, so it can be used directly as the field's
                    // index in the query.
                    const QString field = model->Query()->FieldName(section).toUpper();
                    // The order is kept in the data module through a member pointer, which lets
                    // one function serve three lists. Clicking DIA_CODE stores "DIA_CODE", while
                    // clicking OJB_DATE stores an empty string. The name is upper-cased first so
                    // that the suffix test does not depend on the database's spelling. A second
                    // click on a column does not reverse it.
                    Dm().*order = field.endsWith(QLatin1String("_DATE")) ? QString() : field;
                    refresh();
                });
    };
    sorter(DiaG, &TOrdsDM::DiaOrder, [this] { RefreshDias(); });
    sorter(JobG, &TOrdsDM::JobOrder, [this] { RefreshJobs(); });
    sorter(StfG, &TOrdsDM::StfOrder, [this] { RefreshStfs(); });

    // Following.
    connect(DiaG, &QTableView::clicked, this, [this] {
        // The services depend on the current diagnosis just while the "by diagnosis" mode is on.
        // Otherwise the list would be read again for nothing at each click. The materials follow
        // the services in the same way below.
        if (Dm().JobsByDiaMode)
            RefreshJobs();
    });
    connect(JobG, &QTableView::clicked, this, [this] {
        if (Dm().StfsByJobMode)
            RefreshStfs();
    });
    // The text beside the card entries is the current entry's, whichever way it became current.
    connect(NoteG, &QTableView::clicked, this, [this] { ShowNoteText(); });
    // A click alone would miss moves made with the keyboard or by code. The selection model comes
    // with the attached model, so this connection has to be made after the list was attached.
    connect(NoteG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowNoteText(); });
    // Connected after the four tabs were added: the first addTab makes its page current and emits
    // this signal, which would call LeftTabChanged while most of the window did not exist yet.
    connect(LeftPC, &QTabWidget::currentChanged, this, [this](int i) { LeftTabChanged(i); });
    for (QTableView* grid : {DiaG, JobG, StfG, NoteG}) {
        grid->installEventFilter(this);
        // A list read again (a line added, a tab shown for the first time) gets its columns
        // arranged anew: its name column is fitted again after that.
        connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] {
            // Before the window has been shown its lists do not have their final widths, so a
            // reset during building asks for no fitting.
            if (FShown)
                QTimer::singleShot(0, this, [this] { FitListColumns(); });
        });
    }

    // Needs the finished grids, text editor and comment field to hang actions on, and has to run
    // before the rights are applied, because those look actions up by name.
    BuildMenus();

    // A button that leaves the window open (a refused OK, a Cancel not confirmed) leaves the
    // close box and Escape their own rule.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        OKBtnClick();
        // The flag is raised before the handler, since the handler may close the window and the
        // closing code must already see it. A result of 0 afterwards is taken to mean that the
        // window is still open, and the flag is lowered again.
        if (result() == 0)
            FClosedByButton = false;
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        CancelBtnClick();
        if (result() == 0)
            FClosedByButton = false;
    });
    connect(CheckBtn, &QPushButton::clicked, this, [this] {
        FClosedByButton = true;
        OKBtnClick();
        // The check button goes through the same path as OK, and the check is printed only after
        // result 1. A refused OK, or one that ends in another way, prints nothing, so no check is
        // issued for a course that was not stored.
        if (result() == 1)
            Dm().PrintOrdCheck();
        else if (result() == 0)
            FClosedByButton = false;
    });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the boxes from the course row does not run these handlers and write the values back.
    connect(TrfCB, &QComboBox::activated, this,
            [this] { TariffChosen(TrfCB->currentData().toDouble()); });
    connect(CurCB, &QComboBox::activated, this,
            [this] { CurrencyChosen(CurCB->currentData().toDouble()); });
    connect(PmtCB, &QComboBox::activated, this, [this] { PmtChosen(); });
    // One guard serves all five boxes. It is a child of the window and is deleted with it.
    auto* wheelGuard = new TChoiceWheelGuard(this);
    for (QComboBox* choice : {ProfileCB, TrfCB, CurCB, PmtCB, WarrantyCB})
        choice->installEventFilter(wheelGuard);
    connect(ProfileCB, &QComboBox::activated, this, [this] {
        Dm().SetOrdValue(QStringLiteral("ORD_TYPE"), ProfileCB->currentData());
        Modified();
    });
    connect(WarrantyCB, &QComboBox::activated, this, [this] {
        Dm().SetOrdValue(QStringLiteral("ORD_WARRANTY"), WarrantyCB->currentData());
        Modified();
    });
    // Uses clicked and not toggled, so that ticking the box from code does not call the mode
    // switch again.
    connect(JobsByDiaCB, &QCheckBox::clicked, this, [this](bool on) { SetJobsByDia(on); });
    connect(StfsByJobCB, &QCheckBox::clicked, this, [this](bool on) { SetStfsByJob(on); });

    // Data-aware fields.
    Binder().Bind(TitleE, &dm.UdiQuery(), QStringLiteral("ORD_TITLE"));
    // Bound fields are moved between the widget and the course row by the binder. The KO, tariff,
    // currency, payment method, profile and warranty are not bound here: their own handlers deal
    // with a change at the moment it is made.
    Binder().Bind(NoteE, &dm.UdiQuery(), QStringLiteral("ORD_NOTE"));
    Binder().Bind(CntE, &dm.UdiQuery(), QStringLiteral("ORD_CNT_NO"));
    Binder().Bind(
        TextM, &dm.UdiQuery(), QStringLiteral("ORD_TEXT"),
        [](const QVariant& v, QTextEdit* e) {
            // Cleared first because an empty value loads nothing afterwards, and the text shown
            // before would otherwise stay in the editor as if it belonged to this course.
            e->clear();
            const QByteArray b = v.toByteArray();
            if (!b.isEmpty())
                BlobToRichText(b, e->document());
        },
        [](const QTextEdit* e) {
            // An empty document is stored as no value. Converting it would give a piece of RTF
            // made of headers alone, and the column would no longer look empty.
            return e->document()->isEmpty() ? QVariant() : QVariant(DocumentToRtf(e->document()));
        });

    // Comes after BuildMenus, as it fetches "UnlockItem" and "RefreshPricesItem" by name and uses
    // the result without a null test.
    ApplyCreationRights();
    resize(qMin(ScaledFormWidth(0.95), 1340), qMin(ScaledFormHeight(0.85), 700));
    // Runs last, when the widgets and actions with their captions have been created.
    LocalizeForm(this);
}

TOrdWindowForm::~TOrdWindowForm()
{
    // A diagnosis selection window may still be open beside the course. It is closed together with
    // the course window it was opened from.
    if (FDiasSel)
        FDiasSel->close();
}

// The module is dereferenced without a test, so it must have been created before a course window
// is constructed.
TOrdsDM& TOrdWindowForm::Dm() const
{
    return *OrdsDM();
}

// Creates the head's fields and places them in a grid where a caption column alternates with a
// field column. The widgets are made first and laid out afterwards, and the connections come last.
void TOrdWindowForm::BuildHead(QWidget* head)
{
    auto* g = new QGridLayout(head);
    g->setContentsMargins(0, 0, 0, 0);
    // The title and number get the window as parent because the constructor puts them in a row
    // above the head; the other fields belong to the head panel.
    TitleE = Edit(this, "TitleE", false);
    NumberE = Edit(this, "NumberE");
    NumberE->setMaximumWidth(110);
    PatE = Edit(head, "PatE");
    OrgE = Edit(head, "OrgE");
    OrgSelBtn = Button(head, "OrgSelBtn", QStringLiteral("..."), L("Выбор организации"));
    const char* docNames[4] = {"Doc1E", "Doc2E", "Doc3E", "Doc4E"};
    const char* docBtns[4] = {"Doc1Btn", "Doc2Btn", "Doc3Btn", "Doc4Btn"};
    const QString docHints[4] = {L("Выбор ведущего специалиста"), L("Выбор специалиста 2"),
                                 L("Выбор специалиста 3"), L("Выбор специалиста 4")};
    // The index is the position on the screen and not the number in the column name: DocField
    // lists ORD_DOC3_NO second and ORD_DOC2_NO third. Code that goes from a field to its column
    // has to use that table and not build the name from the index.
    for (int i = 0; i < 4; ++i) {
        DocE[i] = Edit(head, docNames[i]);
        DocBtn[i] = Button(head, docBtns[i], QStringLiteral("..."), docHints[i]);
    }
    DivE = Edit(head, "DivE");
    DivSelBtn = Button(head, "DivSelBtn", QStringLiteral("..."), L("Выбор подразделения"));
    CabE = Edit(head, "CabE");
    CabSelBtn = Button(head, "CabSelBtn", QStringLiteral("..."), L("Выбор кабинета"));
    CntE = Edit(head, "CntE", false);
    StrtE = Edit(head, "StrtE");
    StrtBtn = Button(head, "StrtBtn", QStringLiteral("..."));
    FiniE = Edit(head, "FiniE");
    FiniBtn = Button(head, "FiniBtn", QStringLiteral("..."));
    PaidE = Edit(head, "PaidE");
    PaidBtn = Button(head, "PaidBtn", QStringLiteral("..."));
    KoE = Edit(head, "KoE", false);
    KoE->setToolTip(L("Коэффициент оплаты (значение от 0 до 1.0) (льгота, скидка, частичная "
                      "оплата наличными и т.п. ...)"));
    TrfCB = new QComboBox(head);
    TrfCB->setObjectName(QStringLiteral("TrfCB"));
    PmtCB = new QComboBox(head);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));

    // Puts a field and its "..." button side by side, with the field taking the spare width and
    // the button limited to 28 pixels.
    auto pair = [](QWidget* e, QWidget* b) {
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        h->addWidget(e, 1);
        h->addWidget(b);
        b->setMaximumWidth(28);
        return h;
    };
    g->addWidget(new QLabel(L("Клиент:"), head), 0, 0);
    g->addWidget(PatE, 0, 1);
    g->addWidget(new QLabel(L("Организация:"), head), 1, 0);
    g->addLayout(pair(OrgE, OrgSelBtn), 1, 1);
    const char* docLabels[4] = {"Специалист 1:", "Специалист 2:", "Специалист 3:", "Специалист 4:"};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(L(docLabels[i]), head);
        // Fills a block of two by two: i / 2 is the row, and i % 2 picks the left or right pair of
        // columns. For i = 3 that is row 1 with the caption in column 4 and the field in column 5;
        // for i = 0 it is row 0 with columns 2 and 3.
        g->addWidget(i == 0 ? Underlined(l) : l, i / 2, 2 + (i % 2) * 2);
        g->addLayout(pair(DocE[i], DocBtn[i]), i / 2, 3 + (i % 2) * 2);
    }
    g->addWidget(new QLabel(L("Подразделение:"), head), 2, 0);
    g->addLayout(pair(DivE, DivSelBtn), 2, 1);
    auto caption = [head](const char* name, const char* text) {
        auto* l = new QLabel(L(text), head);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    g->addWidget(caption("CabCapL", "Кабинет:"), 2, 2);
    g->addLayout(pair(CabE, CabSelBtn), 2, 3);
    g->addWidget(new QLabel(L("Договор:"), head), 2, 4);
    g->addWidget(CntE, 2, 5);
    g->addWidget(new QLabel(L("Дата нач."), head), 0, 6);
    g->addLayout(pair(StrtE, StrtBtn), 0, 7);
    g->addWidget(new QLabel(L("Окончено"), head), 1, 6);
    g->addLayout(pair(FiniE, FiniBtn), 1, 7);
    g->addWidget(caption("PaidCapL", "Закрыто:"), 2, 6);
    g->addLayout(pair(PaidE, PaidBtn), 2, 7);
    g->addWidget(caption("KoCapL", "Коэф. оплаты (КО):"), 3, 0);
    g->addWidget(KoE, 3, 1);
    g->addWidget(Underlined(new QLabel(L("Тариф:"), head)), 3, 2);
    g->addWidget(TrfCB, 3, 3);
    g->addWidget(Underlined(new QLabel(L("ФО:"), head)), 3, 4);
    g->addWidget(PmtCB, 3, 5);

    connect(OrgSelBtn, &QPushButton::clicked, this, [this] { OrgSelBtnClick(); });
    connect(DocBtn[0], &QPushButton::clicked, this, [this] { Doc1BtnClick(); });
    // Specialist 1 has a handler of its own, so the loop starts at 1. The shared handler counts
    // specialists from 1, so index 1 is passed as 2 and index 3 as 4.
    for (int i = 1; i < 4; ++i)
        connect(DocBtn[i], &QPushButton::clicked, this, [this, i] { DocBtnClick(i + 1); });
    connect(DivSelBtn, &QPushButton::clicked, this, [this] { DivSelBtnClick(); });
    connect(CabSelBtn, &QPushButton::clicked, this, [this] { CabSelBtnClick(); });
    connect(StrtBtn, &QPushButton::clicked, this, [this] { StrtBtnClick(); });
    connect(FiniBtn, &QPushButton::clicked, this, [this] { FiniBtnClick(); });
    connect(PaidBtn, &QPushButton::clicked, this, [this] { PaidBtnClick(); });
    // The textEdited signal reports typing and not setText, so showing the stored KO in the field
    // does not mark the course as changed.
    connect(KoE, &QLineEdit::textEdited, this, [this] {
        bool ok = false;
        const double ko = KoValue(&ok);
        // While the typed text is not an acceptable number, as can happen halfway through typing,
        // nothing is written and the course row keeps the last accepted KO.
        if (ok) {
            Dm().SetOrdValue(QStringLiteral("ORD_ARGENCY_FACTOR"), ko);
            Modified();
        }
    });
}

// Builds the first tab: diagnoses above, services below, with a splitter between them. The check
// box over the services decides whether they follow the current diagnosis, which is why both lists
// share one tab.
QWidget* TOrdWindowForm::BuildDiaJobTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("DiaJobTS"));
    auto* split = new QSplitter(Qt::Vertical, tab);
    split->setObjectName(QStringLiteral("DiaJobSplitter"));

    auto* diaP = new QGroupBox(L("Диагнозы"), split);
    diaP->setObjectName(QStringLiteral("DiaP"));
    auto* dl = new QVBoxLayout(diaP);
    auto* db = new QHBoxLayout;
    DiaAddBtn =
        Button(diaP, "DiaAddBtn", L("Добавить"), L("Добавить новые диагнозы / стандарты лечения"));
    DiaUpdBtn = Button(diaP, "DiaUpdBtn", L("Изменить"));
    DiaDelBtn = Button(diaP, "DiaDelBtn", L("Удалить"));
    DiaPrintBtn =
        Button(diaP, "DiaPrintBtn", QStringLiteral("P"), L("Печать списка диагнозов / стандартов"));
    DiaPrevBtn =
        Button(diaP, "DiaPrevBtn", QStringLiteral("<"), L("Предыдущий диагноз / стандарт"));
    DiaNextBtn = Button(diaP, "DiaNextBtn", QStringLiteral(">"), L("Следующий диагноз / стандарт"));
    for (QPushButton* b : {DiaAddBtn, DiaUpdBtn, DiaDelBtn, DiaPrintBtn})
        db->addWidget(b);
    db->addStretch();
    db->addWidget(DiaPrevBtn);
    db->addWidget(DiaNextBtn);
    DiaG = Grid(diaP, "DiaG", true);
    dl->addLayout(db);
    dl->addWidget(DiaG);

    auto* jobP = new QGroupBox(L("Услуги и товары"), split);
    jobP->setObjectName(QStringLiteral("JobP"));
    auto* jl = new QVBoxLayout(jobP);
    auto* jb = new QHBoxLayout;
    JobAddBtn =
        Button(jobP, "JobAddBtn", L("Добавить"), L("Вставить новую услугу / работу / товар"));
    JobUpdBtn = Button(jobP, "JobUpdBtn", L("Изменить"));
    JobDelBtn = Button(jobP, "JobDelBtn", L("Удалить"));
    JobsByDiaCB =
        new QCheckBox(FParams.JobsByDiaOff.isEmpty() ? GetMes(659) : FParams.JobsByDiaOff, jobP);
    JobsByDiaCB->setObjectName(QStringLiteral("JobsByDiaCB"));
    for (QPushButton* b : {JobAddBtn, JobUpdBtn, JobDelBtn})
        jb->addWidget(b);
    jb->addWidget(JobsByDiaCB, 1);
    JobG = Grid(jobP, "JobG", true);
    jl->addLayout(jb);
    jl->addWidget(JobG);
    // Both boxes were created as children of the splitter and so are in it already. Adding them in
    // this order fixes the diagnoses on top, and the stretch factors below rely on index 0 being
    // the diagnoses.
    split->addWidget(diaP);
    split->addWidget(jobP);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    // The starting heights use the same 1 to 2 ratio as the stretch factors, so the proportion
    // holds when the window is resized.
    split->setSizes({160, 320});
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(split);

    connect(DiaAddBtn, &QPushButton::clicked, this, [this] { AddDiasClick(); });
    connect(DiaUpdBtn, &QPushButton::clicked, this, [this] { UpdDiaClick(); });
    // A button can be disabled when the course is locked, but a double click always arrives, so
    // the permission has to be asked here before the line is opened.
    connect(DiaG, &QTableView::doubleClicked, this, [this] {
        if (LinesEditable(TOrdLineKind::Dias))
            UpdDiaClick();
    });
    connect(DiaDelBtn, &QPushButton::clicked, this, [this] { DelDiaClick(); });
    connect(DiaPrintBtn, &QPushButton::clicked, this, [this] { PrintDiasClick(); });
    connect(DiaPrevBtn, &QPushButton::clicked, this, [this] { MoveDia(-1); });
    connect(DiaNextBtn, &QPushButton::clicked, this, [this] { MoveDia(1); });
    connect(JobAddBtn, &QPushButton::clicked, this, [this] { AddJobsSetClick(); });
    connect(JobUpdBtn, &QPushButton::clicked, this, [this] { UpdJobClick(); });
    // Services have their own test, which looks at the line as well as the course, so this must
    // not be replaced by the LinesEditable call used for the diagnoses.
    connect(JobG, &QTableView::doubleClicked, this, [this] {
        if (JobLineEditable())
            UpdJobClick();
    });
    connect(JobDelBtn, &QPushButton::clicked, this, [this] { DelJobsClick(); });
    return tab;
}

// Builds the materials tab. Its "<" and ">" buttons step through the services and not the
// materials, so the user can go from service to service here while the materials are shown by
// service.
QWidget* TOrdWindowForm::BuildStfTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("StfTS"));
    auto* l = new QVBoxLayout(tab);
    auto* b = new QHBoxLayout;
    StfAddBtn = Button(tab, "StfAddBtn", L("Добавить"));
    StfUpdBtn = Button(tab, "StfUpdBtn", L("Изменить"));
    StfDelBtn = Button(tab, "StfDelBtn", L("Удалить"));
    StfsByJobCB =
        new QCheckBox(FParams.StfsByJobOff.isEmpty() ? GetMes(661) : FParams.StfsByJobOff, tab);
    StfsByJobCB->setObjectName(QStringLiteral("StfsByJobCB"));
    JobPrevBtn = Button(tab, "JobPrevBtn", QStringLiteral("<"), L("Предыдущая номенклатура"));
    JobNextBtn = Button(tab, "JobNextBtn", QStringLiteral(">"), L("Следующая номенклатура"));
    for (QPushButton* x : {StfAddBtn, StfUpdBtn, StfDelBtn})
        b->addWidget(x);
    b->addWidget(StfsByJobCB, 1);
    b->addWidget(JobPrevBtn);
    b->addWidget(JobNextBtn);
    StfG = Grid(tab, "StfG", true);
    auto* sum = new QHBoxLayout;
    StfsPriceL = new QLabel(tab);
    StfsPriceL->setObjectName(QStringLiteral("StfsPriceL"));
    sum->addStretch();
    auto* stfsPriceCap = new QLabel(L("Материалы на сумму:"), tab);
    stfsPriceCap->setObjectName(QStringLiteral("StfsPriceCapL"));
    sum->addWidget(stfsPriceCap);
    sum->addWidget(StfsPriceL);
    l->addLayout(b);
    l->addWidget(StfG);
    l->addLayout(sum);
    connect(StfAddBtn, &QPushButton::clicked, this, [this] { InsStfClick(); });
    connect(StfUpdBtn, &QPushButton::clicked, this, [this] { UpdStfClick(); });
    // Materials may be opened in two cases: when the lines are editable, or when the user holds
    // the right to handle materials in a locked course. Dropping the second test would shut those
    // users out of the double click.
    connect(StfG, &QTableView::doubleClicked, this, [this] {
        if (LinesEditable(TOrdLineKind::Stfs) || HasUserFunction(CourseWindowRight::StfsInLocked))
            UpdStfClick();
    });
    connect(StfDelBtn, &QPushButton::clicked, this, [this] { DelStfsClick(); });
    connect(JobPrevBtn, &QPushButton::clicked, this, [this] { MoveJob(-1); });
    connect(JobNextBtn, &QPushButton::clicked, this, [this] { MoveJob(1); });
    return tab;
}

QWidget* TOrdWindowForm::BuildNoteTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("NoteTS"));
    auto* l = new QVBoxLayout(tab);
    auto* b = new QHBoxLayout;
    NoteAddBtn = Button(tab, "NoteAddBtn", L("Добавить..."));
    NoteUpdBtn = Button(tab, "NoteUpdBtn", L("Изменить..."));
    NoteDelBtn = Button(tab, "NoteDelBtn", L("Удалить..."));
    NoteSearchBtn = Button(tab, "NoteSearchBtn", L("Поиск"));
    for (QPushButton* x : {NoteAddBtn, NoteUpdBtn, NoteDelBtn, NoteSearchBtn})
        b->addWidget(x);
    b->addStretch();
    auto* split = new QSplitter(tab);
    split->setObjectName(QStringLiteral("NoteSplitter"));
    // Single selection, unlike the other lists, because the pane beside it shows the text of one
    // entry.
    NoteG = Grid(split, "NoteG", false);
    NoteTextM = new QTextEdit(split);
    NoteTextM->setObjectName(QStringLiteral("NoteTextM"));
    // The pane only displays the current entry. Its text is changed through the entry commands, so
    // typing here would have nowhere to be stored.
    NoteTextM->setReadOnly(true);
    split->addWidget(NoteG);
    split->addWidget(NoteTextM);
    l->addLayout(b);
    l->addWidget(split);
    connect(NoteAddBtn, &QPushButton::clicked, this, [this] { InsNoteClick(); });
    connect(NoteUpdBtn, &QPushButton::clicked, this, [this] { UpdNoteClick(); });
    connect(NoteG, &QTableView::doubleClicked, this, [this] { UpdNoteClick(); });
    connect(NoteDelBtn, &QPushButton::clicked, this, [this] { DelNoteClick(); });
    connect(NoteSearchBtn, &QPushButton::clicked, this, [this] { RefreshNotes(); });
    return tab;
}

// Builds the text tab in one of two forms. If the parameters name rich-text commands, the shared
// editor is used with the others hidden; otherwise a plain QTextEdit gets a row of format buttons.
// In both cases TextM is the edit that holds the course text, so the rest of the window need not
// know which form is in use.
QWidget* TOrdWindowForm::BuildTextTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TextTS"));
    auto* l = new QVBoxLayout(tab);
    if (!FParams.RichCommands.isEmpty()) {
        // The shared rich-text editor with the commands this window offers.
        Rich = new TRichEditor(tab);
        // TextM points at the edit inside the shared editor, so the binding and the text commands
        // work on it directly. Rich stays null in the other form and is tested where the two
        // differ.
        TextM = Rich->Editor();
        // Hides the commands that the window did not ask for. Actions without an object name are
        // left alone, since there is no name to compare with the list.
        for (QAction* a : Rich->findChildren<QAction*>())
            if (!a->objectName().isEmpty() && !FParams.RichCommands.contains(a->objectName()))
                a->setVisible(false);
        // The table menu is governed as a whole by the name "TableItem", whatever the actions
        // inside it are called.
        Rich->TableMenu()->menuAction()->setVisible(
            FParams.RichCommands.contains(QStringLiteral("TableItem")));
        // Widgets placed on a tool bar are shown and hidden through the action that carries them.
        // Hiding the widget itself would not work reliably, because the tool bar's layout controls
        // its visibility.
        for (QAction* a : Rich->ToolBar()->actions())
            if (QWidget* w = Rich->ToolBar()->widgetForAction(a);
                w && !w->objectName().isEmpty() && !FParams.RichCommands.contains(w->objectName()))
                a->setVisible(false);
    } else {
        TextM = new QTextEdit(tab);
        TextM->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    TextM->setObjectName(QStringLiteral("TextM"));
    NoteE = Edit(tab, "NoteE", false);
    NoteE->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* c = new QHBoxLayout;
    auto* noteL = new QLabel(L("Комментарий:"), tab);
    c->addWidget(noteL);
    c->addWidget(NoteE, 1);
    noteL->setVisible(FParams.CommentField);
    // The comment field is created even when the window does not offer it, because the binder and
    // the menu actions use it without a test. Only its visibility depends on the parameter.
    NoteE->setVisible(FParams.CommentField);
    auto* fmt = new QHBoxLayout;
    struct TFmt
    {
        const char* Name;
        const char* Text;
        const char* Hint;
        std::function<void()> Slot;
    };
    // The table keeps caption, hint and command of each format button together. A negative indent
    // moves the text back, so one function serves both directions with steps of 20.
    const TFmt buttons[] = {
        {"AlignLeftBtn", "Л", "Влево", [this] { AlignText(Qt::AlignLeft); }},
        {"AlignCenterBtn", "Ц", "По центру", [this] { AlignText(Qt::AlignHCenter); }},
        {"AlignRightBtn", "П", "Вправо", [this] { AlignText(Qt::AlignRight); }},
        {"AlignJustifyBtn", "Ш", "Упорядочить равномерно по ширине",
         [this] { AlignText(Qt::AlignJustify); }},
        {"IndentBtn", ">>", "Отступ вправо", [this] { IndentText(20); }},
        {"OutdentBtn", "<<", "Отступ влево", [this] { IndentText(-20); }},
        {"ParaColorBtn", "Фон", "Фон параграфа", [this] { ParagraphBackgroundClick(); }},
        {"CutBtn", "Выр", "Удалить в буфер", [this] { TextM->cut(); }},
        {"CopyBtn", "Коп", "Копировать в буфер", [this] { TextM->copy(); }},
        {"PasteBtn", "Вст", "Вставить из буфера", [this] { TextM->paste(); }},
        {"UndoBtn", "Отм", "Отменить", [this] { TextM->undo(); }},
    };
    // The rich-text editor brings its own tool bar.
    if (!Rich)
        for (const TFmt& f : buttons) {
            QPushButton* b = Button(tab, f.Name, L(f.Text), L(f.Hint));
            b->setMaximumWidth(40);
            // Connecting copies the stored function, so the button keeps working after this local
            // table has gone out of scope.
            connect(b, &QPushButton::clicked, this, f.Slot);
            fmt->addWidget(b);
        }
    fmt->addStretch();
    l->addLayout(fmt);
    // The cast is needed because the two branches are pointers to different classes, and the
    // conditional operator cannot find their common base by itself.
    l->addWidget(Rich ? static_cast<QWidget*>(Rich) : TextM, 1);
    l->addLayout(c);
    return tab;
}

// Builds the function page for services: quick entry by code, the commands that add or complete
// lines, and the date used by the "Выполнить" command.
QWidget* TOrdWindowForm::BuildJobsPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("JobsPage"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(new QLabel(L("Ввод по кодам:"), page));
    CodeG = new QTableWidget(1, 2, page);
    CodeG->setObjectName(QStringLiteral("CodeG"));
    // The column titles are message numbers taken from the parameters, so a window variant can
    // name the two columns in its own words.
    CodeG->setHorizontalHeaderLabels(
        {GetMes(FParams.CodeTitleMessage), GetMes(FParams.QntTitleMessage)});
    // The quantity starts at 1 so that a code alone is enough. The code cell gets no item, and
    // QTableWidget returns null for such a cell until something is typed, so code that reads the
    // grid must allow for that.
    CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
    CodeG->verticalHeader()->hide();
    CodeG->setMaximumHeight(140);
    auto* cb = new QHBoxLayout;
    CodeInsBtn = Button(page, "CodeInsBtn", L("Вставить"),
                        L("Вставить товары / услуги по кодам из списка быстрого ввода"));
    CodeAddRowBtn = Button(page, "CodeAddRowBtn", QStringLiteral("+"),
                           L("Добавить новую строку в список ввода по кодам"));
    CodeDelRowBtn = Button(page, "CodeDelRowBtn", QStringLiteral("-"),
                           L("Удалить строку из списка ввода по кодам"));
    cb->addWidget(CodeInsBtn, 1);
    cb->addWidget(CodeAddRowBtn);
    cb->addWidget(CodeDelRowBtn);
    StdBtn = Button(page, "StdBtn", L("Добавить по стандарту...     "));
    DoneBtn = Button(page, "DoneBtn", L("Выполнить"));
    DoneAllBtn = Button(page, "DoneAllBtn", L("Выполнить все"));
    JobsSetBtn = Button(page, "JobsSetBtn", L("Добавить товары и услуги..."));
    EncJobsBtn = Button(page, "EncJobsBtn", L("Добавить по договору...      "));
    ExcelBtn = Button(page, "ExcelBtn", L("Экспорт в MS Excel"));
    DoneDateE = Edit(page, "DoneDateE");
    DoneDateE->setToolTip(L("Дата выполнения услуги по команде \"Выполнить\""));
    DoneDateBtn = Button(page, "DoneDateBtn", QStringLiteral("..."));
    auto* dd = new QHBoxLayout;
    dd->addWidget(new QLabel(L("Дата вып."), page));
    dd->addWidget(DoneDateE, 1);
    dd->addWidget(DoneDateBtn);
    l->addWidget(CodeG);
    l->addLayout(cb);
    for (QPushButton* b : {StdBtn, DoneBtn, DoneAllBtn, JobsSetBtn, EncJobsBtn, ExcelBtn})
        l->addWidget(b);
    l->addLayout(dd);
    l->addStretch();
    connect(CodeInsBtn, &QPushButton::clicked, this, [this] { AddByCodesClick(); });
    connect(CodeAddRowBtn, &QPushButton::clicked, this, [this] {
        const int r = CodeG->rowCount();
        // The old row count is the index of the new last row: with two rows the new one gets index
        // 2. The cursor then goes to its code cell, ready for typing.
        CodeG->insertRow(r);
        CodeG->setItem(r, 1, new QTableWidgetItem(QStringLiteral("1")));
        CodeG->setCurrentCell(r, 0);
    });
    connect(CodeDelRowBtn, &QPushButton::clicked, this, [this] {
        // Removes the last row, whichever row is current, and keeps at least one so that there is
        // always a place to type a code.
        if (CodeG->rowCount() > 1)
            CodeG->removeRow(CodeG->rowCount() - 1);
    });
    connect(StdBtn, &QPushButton::clicked, this, [this] { AddJobsByStandardClick(); });
    connect(DoneBtn, &QPushButton::clicked, this, [this] { DoneJobsClick(); });
    connect(DoneAllBtn, &QPushButton::clicked, this, [this] { DoneAllJobsClick(); });
    connect(JobsSetBtn, &QPushButton::clicked, this, [this] { AddJobsSetClick(); });
    connect(EncJobsBtn, &QPushButton::clicked, this, [this] { AddJobsByProgrammeClick(); });
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExportJobsExcelClick(); });
    connect(DoneDateBtn, &QPushButton::clicked, this, [this] {
        // The date is picked into a temporary edit, so the visible field does not change until
        // SetDoneDate is called with the result. If the picker returns false, the earlier date
        // stays.
        QLineEdit probe;
        probe.setText(DoneDateE->text());
        if (PickEditDate(&probe))
            SetDoneDate(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")));
    });
    return page;
}

// Builds the function page for materials. The fields below the buttons describe the write-off: its
// date, the store it is taken from, and the specialist, room and workplace it goes to, where a
// check box switches each of these three.
QWidget* TOrdWindowForm::BuildStfsPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("StfsPage"));
    auto* l = new QVBoxLayout(page);
    WriteAllBtn = Button(page, "WriteAllBtn", L("Списать все"));
    WriteBtn = Button(page, "WriteBtn", L("Списать"));
    NormsOneBtn = Button(page, "NormsOneBtn", L("Добавить нормативы ПУ"));
    NormsAllBtn = Button(page, "NormsAllBtn", L("Добавить нормативы ПВУ"));
    GiveWriteBtn = Button(page, "GiveWriteBtn", L("Выдать и списать"));
    for (QPushButton* b : {WriteAllBtn, WriteBtn, NormsOneBtn, NormsAllBtn, GiveWriteBtn})
        l->addWidget(b);
    NormsOneBtn->setEnabled(false);
    auto* g = new QGridLayout;
    OsfDateE = Edit(page, "OsfDateE");
    OsfDateBtn = Button(page, "OsfDateBtn", QStringLiteral("..."));
    OsfWarE = Edit(page, "OsfWarE");
    OsfWarBtn = Button(page, "OsfWarBtn", QStringLiteral("..."), L("Выбор склада"));
    OsfDocCB = new QCheckBox(L("Спец:"), page);
    OsfDocCB->setObjectName(QStringLiteral("OsfDocCB"));
    OsfDocCB->setChecked(true);
    OsfCabCB = new QCheckBox(L("Кабинет:"), page);
    OsfCabCB->setObjectName(QStringLiteral("OsfCabCB"));
    OsfCabCB->setChecked(true);
    OsfPlaCB = new QCheckBox(L("РМ:"), page);
    OsfPlaCB->setObjectName(QStringLiteral("OsfPlaCB"));
    OsfPlaCB->setToolTip(L("На рабочее место"));
    OsfPlaE = Edit(page, "OsfPlaE", false);
    OsfPlaE->setMaxLength(10);
    OsfDocE = Edit(page, "OsfDocE");
    OsfDocBtn =
        Button(page, "OsfDocBtn", QStringLiteral("..."), L("Выбор врача для списания материала"));
    OsfCabE = Edit(page, "OsfCabE");
    g->addWidget(new QLabel(L("На дату:"), page), 0, 0);
    g->addWidget(OsfDateE, 0, 1);
    g->addWidget(OsfDateBtn, 0, 2);
    g->addWidget(new QLabel(L("Со склада:"), page), 1, 0);
    g->addWidget(OsfWarE, 1, 1);
    g->addWidget(OsfWarBtn, 1, 2);
    g->addWidget(OsfDocCB, 2, 0);
    g->addWidget(OsfDocE, 2, 1);
    g->addWidget(OsfDocBtn, 2, 2);
    g->addWidget(OsfCabCB, 3, 0);
    g->addWidget(OsfCabE, 3, 1, 1, 2);
    g->addWidget(OsfPlaCB, 4, 0);
    g->addWidget(OsfPlaE, 4, 1, 1, 2);
    // The store, specialist and room take the panel's width, their "..." buttons only their own:
    // a name reads whole, and in its tip where it is longer still.
    g->setColumnStretch(1, 1);
    // The width is measured from the button's own font plus 16 pixels for the frame, so the dots
    // are not cut off when the font is larger.
    for (QPushButton* b : {OsfDateBtn, OsfWarBtn, OsfDocBtn})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    // The textChanged signal also fires when code sets the text, which is how these read-only
    // fields are filled. With textEdited the tip would never be updated.
    for (QLineEdit* e : {OsfWarE, OsfDocE, OsfCabE})
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) { e->setToolTip(text); });
    l->addLayout(g);
    l->addStretch();
    connect(WriteAllBtn, &QPushButton::clicked, this, [this] { WriteOffAllClick(); });
    connect(WriteBtn, &QPushButton::clicked, this, [this] { WriteOffClick(); });
    connect(NormsOneBtn, &QPushButton::clicked, this, [this] { InsNormsOneClick(); });
    connect(NormsAllBtn, &QPushButton::clicked, this, [this] { InsNormsAllClick(); });
    connect(GiveWriteBtn, &QPushButton::clicked, this, [this] { GiveAndWriteOffClick(); });
    connect(OsfDocBtn, &QPushButton::clicked, this, [this] { OsfDocBtnClick(); });
    connect(OsfWarBtn, &QPushButton::clicked, this, [this] { OsfWarBtnClick(); });
    // Works like the completion date: a temporary edit takes the picked date, and the new value is
    // applied through SetWriteOffDate. The text must be in the form dd.MM.yyyy, or fromString
    // gives an invalid date.
    connect(OsfDateBtn, &QPushButton::clicked, this, [this] {
        QLineEdit probe;
        probe.setText(OsfDateE->text());
        if (PickEditDate(&probe))
            SetWriteOffDate(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")));
    });
    return page;
}

QWidget* TOrdWindowForm::BuildTextPage()
{
    auto* page = new QGroupBox(L("Функции"), this);
    page->setObjectName(QStringLiteral("TextPage"));
    auto* l = new QVBoxLayout(page);
    OpenTextBtn = Button(page, "OpenTextBtn", L("Открыть..."),
                         L("Открыть файл С ЗАПОЛНЕНИЕМ шаблонных полей"));
    PreviewTextBtn = Button(page, "PreviewTextBtn", L("Просмотр..."));
    PrintTextBtn = Button(page, "PrintTextBtn", L("Печать..."));
    FillDiasBtn = Button(page, "FillDiasBtn", L("Диагнозы"));
    FillJobsBtn = Button(page, "FillJobsBtn", L("Услуги"));
    FillStfsBtn = Button(page, "FillStfsBtn", L("Материалы"));
    FillFieldsBtn = Button(page, "FillFieldsBtn", L("Шаблонные поля..."),
                           L("Заполнить шаблонные поля значениями из базы данных"));
    l->addWidget(OpenTextBtn);
    l->addWidget(PreviewTextBtn);
    l->addWidget(PrintTextBtn);
    l->addWidget(new QLabel(L("Заполнить:"), page));
    for (QPushButton* b : {FillDiasBtn, FillJobsBtn, FillStfsBtn, FillFieldsBtn})
        l->addWidget(b);
    l->addStretch();
    connect(OpenTextBtn, &QPushButton::clicked, this, [this] { OpenTemplateClick(); });
    connect(PreviewTextBtn, &QPushButton::clicked, this, [this] { PreviewTextClick(); });
    connect(PrintTextBtn, &QPushButton::clicked, this, [this] { PrintTextClick(); });
    connect(FillDiasBtn, &QPushButton::clicked, this, [this] { InsertDiasText(); });
    connect(FillJobsBtn, &QPushButton::clicked, this, [this] { InsertJobsText(); });
    connect(FillStfsBtn, &QPushButton::clicked, this, [this] { InsertStfsText(); });
    connect(FillFieldsBtn, &QPushButton::clicked, this, [this] { FillTemplateClick(); });
    return page;
}

// Adds an action to a widget and remembers it by name, so that rights and the HiddenActions
// parameter can reach it later. Names must be unique in the whole window and not just in one list,
// because a second insert under the same name replaces the first.
QAction* TOrdWindowForm::AddAction(QWidget* owner, const char* name, const QString& text,
                                   const QKeySequence& key, std::function<void()> slot)
{
    QAction* a = AddGridAction(owner, name, text, key, std::move(slot));
    FActions.insert(QLatin1String(name), a);
    return a;
}

QAction* TOrdWindowForm::Action(const QString& name) const
{
    // An unknown name gives null. Callers that use the result directly depend on the name having
    // been registered in BuildMenus.
    return FActions.value(name);
}

// Gives the lists, the text, the comment and the window their context menus with shortcuts. Most
// items call the same handlers as the buttons, so a change in a handler affects both ways of
// starting it.
void TOrdWindowForm::BuildMenus()
{
    // Diagnoses.
    AddAction(DiaG, "DiaInsItem", L("&Вставить"), Qt::Key_Insert, [this] { InsDiaClick(); });
    AddAction(DiaG, "DiaUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdDiaClick(); });
    AddAction(DiaG, "DiaDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelDiaClick(); });
    AddAction(DiaG, "DiaDelJobsItem", L("Уд&алить диагноз и связанные с ним услуги"),
              QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DelDiaJobsClick(); });
    AddAction(DiaG, "PrintSchemeItem", L("&Печать на схеме"), QKeySequence(Qt::CTRL | Qt::Key_P),
              [] {});
    AddAction(DiaG, "DiaSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabDiaQuery(), DiaG); });
    // Services.
    AddAction(JobG, "JobInsItem", L("&Добавить"), Qt::Key_Insert, [this] { AddJobsSetClick(); });
    AddAction(JobG, "JobUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdJobClick(); });
    AddAction(JobG, "JobDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelJobsClick(); });
    AddAction(JobG, "JobStdItem", L("Вставить услуги &по диагнозу"), {},
              [this] { AddJobsByStandardClick(); });
    AddAction(JobG, "JobDoneItem", L("Вып&олнить выделенные услуги"), {},
              [this] { DoneJobsClick(); });
    AddAction(JobG, "JobDoneAllItem", L("Выполнить вс&е услуги"), {},
              [this] { DoneAllJobsClick(); });
    AddAction(JobG, "JobSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabJobQuery(), JobG); });
    AddAction(JobG, "JobTextItem", L("Экспорт в текстовый файл..."), {},
              [this] { ExportJobsTextClick(); });
    AddAction(JobG, "JobExcelItem", L("Экспорт в MS Excel..."), {},
              [this] { ExportJobsExcelClick(); });
    AddAction(JobG, "RefreshPricesItem", L("&Обновить цены"), {}, [this] { RefreshPricesClick(); });
    // Materials.
    AddAction(StfG, "StfInsItem", L("&Вставить"), Qt::Key_Insert, [this] { InsStfClick(); });
    AddAction(StfG, "StfUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdStfClick(); });
    AddAction(StfG, "StfDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelStfsClick(); });
    AddAction(StfG, "StfNormsItem", L("В&ставить материалы по всем услугам"), {},
              [this] { InsNormsAllClick(); });
    AddAction(StfG, "StfGiveItem", L("Выдать на &пациента"), {}, [this] {
        // The store is settled once, before the lines are gone through, so all selected materials
        // are given out from the same one: the course's division or the store chosen for
        // write-off, depending on the window.
        const double store = FParams.GiveFromCourseDivision
                                 ? Dm().OrdNumber(QStringLiteral("ORD_DIV_NO"))
                                 : WriteOffStore;
        ForSelectedStfs([this, store] { Dm().GiveOsf(store); });
        // Called once after all selected lines and not for each of them, so the lists and sums are
        // not refreshed over and over.
        AfterStfsChanged();
    });
    AddAction(StfG, "StfWriteItem", L("Сп&исать на врача/кабинет/рабочее место"), {},
              [this] { WriteOffClick(); });
    AddAction(StfG, "StfGiveWriteItem",
              L("Выдать на пациента &и списать на врача/кабинет/рабочее место"), {},
              [this] { GiveAndWriteOffClick(); });
    AddAction(StfG, "StfSelAllItem", L("Выд&елить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
              [this] { SelectAllRows(Dm().TabStfQuery(), StfG); });
    // Card entries.
    AddAction(NoteG, "NoteInsItem", L("&Добавить"), Qt::Key_Insert, [this] { InsNoteClick(); });
    AddAction(NoteG, "NoteUpdItem", L("&Изменить"), Qt::Key_Return, [this] { UpdNoteClick(); });
    AddAction(NoteG, "NoteDelItem", L("&Удалить"), Qt::Key_Delete, [this] { DelNoteClick(); });
    // The code entry grid: Ins, Del and Enter while no cell is being edited (eventFilter).
    CodeG->installEventFilter(this);
    // Text. The rich-text editor has its own edit commands, under the same names.
    if (Rich) {
        // Registers the editor's own commands under the names this window uses, so that looking up
        // or hiding an action by name works in both forms. The names agree except for the last,
        // where "TextSelAllItem" stands for the editor's "SelectAllItem".
        const std::pair<const char*, const char*> own[] = {{"CutItem", "CutItem"},
                                                           {"CopyItem", "CopyItem"},
                                                           {"PasteItem", "PasteItem"},
                                                           {"UndoItem", "UndoItem"},
                                                           {"TextSelAllItem", "SelectAllItem"}};
        for (const auto& [name, command] : own)
            FActions.insert(QLatin1String(name), Rich->Command(QLatin1String(command)));
    } else {
        AddAction(TextM, "CutItem", L("&Вырезать"), QKeySequence::Cut, [this] { TextM->cut(); });
        AddAction(TextM, "CopyItem", L("&Копировать"), QKeySequence::Copy,
                  [this] { TextM->copy(); });
        AddAction(TextM, "PasteItem", L("Вст&авить"), QKeySequence::Paste,
                  [this] { TextM->paste(); });
        AddAction(TextM, "UndoItem", L("&Отменить"), QKeySequence::Undo, [this] { TextM->undo(); });
    }
    // The list in the loop head creates and registers the three actions in both forms of the text
    // tab. The loop body matters for the shared editor alone: that editor shows a popup menu of
    // its own, so the actions have to be added there too.
    for (QAction* join :
         {AddAction(TextM, "JoinDiasItem", L("Склеить и внести диагнозы строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_W), [this] { InsertDiasText(); }),
          AddAction(TextM, "JoinJobsItem", L("Склеить и внести услуги строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_E), [this] { InsertJobsText(); }),
          AddAction(TextM, "JoinStfsItem", L("Склеить и внести материалы строкой"),
                    QKeySequence(Qt::CTRL | Qt::Key_R), [this] { InsertStfsText(); })})
        if (Rich)
            Rich->PopupMenu()->addAction(join);
    // The shared editor already supplied this command above. Adding it again would replace the
    // registered action and give two commands for the same keys.
    if (!Rich)
        AddAction(TextM, "TextSelAllItem", L("В&ыделить все"), QKeySequence::SelectAll,
                  [this] { TextM->selectAll(); });
    AddAction(NoteE, "NoteDiasItem", L("Записать краткую информацию о диагнозах в заметки"), {},
              [this] {
                  // The data module composes the text in the course's data, not in the edit. The
                  // bound fields are therefore loaded again to show it. The services item below
                  // works the same way.
                  Dm().JoinDiasText();
                  Binder().Load();
                  Modified();
              });
    AddAction(NoteE, "NoteJobsItem", L("Записать краткую информацию об услугах в заметки"), {},
              [this] {
                  Dm().JoinJobsText();
                  Binder().Load();
                  Modified();
              });
    // The window.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    AddAction(this, "UnlockItem", L("Разблокировать счет и очистить дату закрытия"), {},
              [this] { UnlockItemClick(); });
    // Has to stay at the end, when all actions have been registered. A name that this window does
    // not have is passed over.
    for (const QString& name : FParams.HiddenActions)
        if (QAction* a = Action(name))
            a->setVisible(false);
}

// Applies the rights that are known when the window is created. Most of them are bans, where
// holding the right closes something, while Unlock and the administrator flag open something. Keep
// the two kinds apart when adding a line, as the sense of the test is reversed.
void TOrdWindowForm::ApplyCreationRights()
{
    const TOrdsDM& dm = Dm();
    // Tabs are found by their page and not by a fixed number, so their order can change without
    // touching this code. FixedTabs overrides the settings and shows the tab in any case.
    LeftPC->setTabVisible(LeftPC->indexOf(DiaJobTS), FParams.FixedTabs || dm.Settings.ShowJobsTab);
    LeftPC->setTabVisible(LeftPC->indexOf(StfTS), FParams.FixedTabs || dm.Settings.ShowStfsTab);
    if (HasUserFunction(CourseWindowRight::ReadOnly))
        OKBtn->setEnabled(false);
    Action(QStringLiteral("UnlockItem"))->setEnabled(HasUserFunction(CourseWindowRight::Unlock));
    LeftPC->setTabVisible(LeftPC->indexOf(NoteTS),
                          FParams.FixedTabs || !HasUserFunction(CourseWindowRight::NoNotes));
    // FixedTabs is deliberately absent from this test: unlike the three other tabs, the text tab
    // disappears for a user with the ban even in a window with fixed tabs.
    LeftPC->setTabVisible(LeftPC->indexOf(TextTS), !HasUserFunction(CourseWindowRight::NoText));
    Action(QStringLiteral("RefreshPricesItem"))->setEnabled(IsAdmin);
    // 100019 is checked on showing, when specialist 1 is known.
    if (HasUserFunction(CourseWindowRight::NoDone)) {
        // The button and the menu item start the same handler, so both must be closed. Disabling
        // one would leave the other as a way round the ban.
        DoneBtn->setEnabled(false);
        Action(QStringLiteral("JobDoneItem"))->setEnabled(false);
    }
    const int docRights[4] = {CourseWindowRight::NoDoc1, CourseWindowRight::NoDoc2,
                              CourseWindowRight::NoDoc3, CourseWindowRight::NoDoc4};
    // The rights are listed in the order of the specialist buttons on the screen, so index i means
    // the same specialist in both arrays. Buttons are only ever disabled here and never enabled,
    // which leaves any earlier restriction in place.
    for (int i = 0; i < 4; ++i)
        if (HasUserFunction(docRights[i]))
            DocBtn[i]->setEnabled(false);
    if (HasUserFunction(CourseWindowRight::NoOsfDoc))
        OsfDocBtn->setEnabled(false);
}
