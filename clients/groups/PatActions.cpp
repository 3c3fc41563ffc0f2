/*
 * Adds bulk, print and export actions to the client list and carries them out. The free functions
 * hold the database rules and check the write right themselves, so they can be called without the
 * window. The TPatActions methods put the user's side around them: they refuse read-only users,
 * ask, collect the keys, run the rule through Guarded and re-read the list where its rows may have
 * changed. InstallPatientsExtras is the entry point and creates the object after the groups panel.
 */
#include "clients/groups/PatActions.h"

#include "clients/card/PatCardPrint.h"
#include "clients/groups/PatGroups.h"
#include "clients/groups/PatPrint.h"
#include "clients/groups/PlasticCard.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/AccumDiscount.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/ExcelLib.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

constexpr int VisitsTableNo = 187;
// This and the next number are values of VIS_VTY_NO: AddToCallList writes this one, and
// ClearLeadSpecialists looks for the other.
constexpr int CallListVisitType = 104;
constexpr int AppointmentVisitType = 100;
constexpr int CallListMessage = 1653;
const QString ListTitle = QStringLiteral("СПИСОК ПАЦИЕНТОВ");

// "Пересчет КО по шкале накопительных скидок": the scale of the settings, read-only.
class TCalcKOForm : public QDialog
{
public:
    // Serves only as a question: the grid shows the scale, and the caller reads nothing but
    // accepted or rejected. Selecting a row in it has no effect on the calculation.
    explicit TCalcKOForm(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("CalcKOForm"));
        setWindowTitle(U("Пересчет КО по шкале накопительных скидок"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(
            new QLabel(U("Пересчитать коэффициенты оплаты выделенных клиентов по шкале:"), this));
        Scale = std::make_unique<TQuery>(MainDatabase());
        // The PREFERENCES row 100 names the list in force. Its PARLIS rows lead to the ranges in
        // PARAMETERS, and each range leads to its values in PARVALS.
        Scale->SetSql(QStringLiteral(
            "select PAS_NAME, PAS_VALMIN, PAS_VALMAX, PRV_VALNUM, PRV_CODE from PARAMETERS, "
            "PARVALS, PARLIS where (PIL_PLI_NO = (select PRE_DIS_PLI_NO from PREFERENCES where "
            "PRE_NO = 100)) and (PIL_PAS_NO = PAS_NO) and (PRV_PAR_NO = PAS_NO) order by "
            "PAS_CODE"));
        auto* grid = new QTableView(this);
        grid->setObjectName(QStringLiteral("ScaleG"));
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->hide();
        auto* model = new TQueryModel(Scale.get(), this);
        model->SetColumnTitle(QStringLiteral("PAS_NAME"), U("Диапазон"));
        model->SetColumnTitle(QStringLiteral("PAS_VALMIN"), U("От"));
        model->SetColumnTitle(QStringLiteral("PAS_VALMAX"), U("До"));
        model->SetColumnTitle(QStringLiteral("PRV_VALNUM"), U("КО"));
        model->SetColumnTitle(QStringLiteral("PRV_CODE"), U("ед."));
        grid->setModel(model);
        try {
            Scale->Open();
        } catch (const EDatabaseError&) {
            // A base without the scale's tables shows an empty scale.
        }
        layout->addWidget(grid, 1);
        const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
        buttons.Ok->setText(U("&Да"));
        buttons.Ok->setDefault(true);
        buttons.Cancel->setText(U("Нет"));
        connect(buttons.Ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
        resize(520, 300);
        // Comes last, when the widgets and their captions already exist.
        LocalizeForm(this);
    }
    std::unique_ptr<TQuery> Scale;
};

// Runs the work and turns a standard exception into a message and false, since an exception must
// not leave a Qt slot. True means only that nothing was thrown; whatever the work found out has to
// be passed through captured variables.
template <typename F> bool Guarded(F work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

// Gives an empty string while there is no PreDM object, so callers need no test of their own.
QString TemplatesDir()
{
    return PreDM() ? PreDM()->TemplatesDir : QString();
}

} // namespace

// --- rules
// -----------------------------------------------------------------------------------------

int AddToCallList(const QList<double>& perNos, const QDate& day, double pmtNo)
{
    // The check is repeated here although the window disables its items, because this function can
    // also be called without the window.
    RequireClientsWritable();
    int added = 0;
    for (const double perNo : perNos) {
        // Each client has a transaction of its own: if the third insert fails, the first two stay
        // stored and the exception ends the loop. No search is made for an existing row, so a
        // client given twice is inserted twice.
        TTransactionScope scope(&RequireMainDatabase());
        ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, "
                                   "VIS_DOC_NO, VIS_DATE_PS, VIS_PMT_NO) values (:VisNo, :Type, "
                                   ":PatNo, 0, :Day, :PmtNo)"),
                    {{QStringLiteral("VisNo"), NewTableKey(VisitsTableNo)},
                     {QStringLiteral("Type"), CallListVisitType},
                     {QStringLiteral("PatNo"), perNo},
                     {QStringLiteral("Day"), QDateTime(day, QTime(0, 0))},
                     {QStringLiteral("PmtNo"), pmtNo}});
        scope.Commit();
        ++added;
    }
    return added;
}

// Computes and stores the coefficient client by client and returns how many were updated, which
// can be fewer than were passed in.
int RecalcPaymentCoefficients(const QList<double>& perNos)
{
    RequireClientsWritable();
    int changed = 0;
    for (const double perNo : perNos) {
        const double ko = CalcAccumDiscount(perNo);
        // A result of -1 or less means there is nothing to store, so the client keeps the old
        // value and is not counted. Zero is a valid result: for -1, 0 and 10 two rows are updated
        // and 2 is returned.
        if (ko <= -1)
            continue;
        ExecSqlText(QStringLiteral("update PERSONS set PER_RATE_PAY = :Ko where PER_NO = :PerNo"),
                    {{QStringLiteral("Ko"), ko}, {QStringLiteral("PerNo"), perNo}});
        ++changed;
    }
    return changed;
}

// Rebuilds PER_SUM_DEB for all clients from PATSALDO, taking only rows without an organisation.
// Each sum is multiplied by its rate first: 100 at rate 2 and 50 at rate 1 give 250.
void RecalcIncomeSums()
{
    RequireClientsWritable();
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral(
        "update PERSONS set PER_SUM_DEB = (select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) from "
        "PATSALDO where (PSA_PER_NO = PER_NO) and ((PSA_ORG_NO = 0) or (PSA_ORG_NO is null)))"));
    // SUM over no rows is NULL in SQL, so clients without matching rows need this second step.
    // Both updates are in one transaction, so the NULLs are not committed in between.
    ExecSqlText(QStringLiteral("update PERSONS set PER_SUM_DEB = 0 where PER_SUM_DEB is null"));
    scope.Commit();
}

void RecalcBalances()
{
    RequireClientsWritable();
    // The library module's two balance statements.
    TLibDM* lib = LibDM();
    // Holds a temporary module when there is no shared one. It is declared before the transaction
    // scope, so it is destroyed after it and its queries stay valid until the scope has ended.
    std::unique_ptr<TLibDM> own;
    if (!lib) {
        own = std::make_unique<TLibDM>(&RequireMainDatabase());
        lib = own.get();
    }
    // Both balance statements are committed together, so a failure in the second does not leave
    // only the first one stored.
    TTransactionScope scope(&RequireMainDatabase());
    lib->PerNalQuery().ExecSql();
    lib->PerBnlQuery().ExecSql();
    scope.Commit();
}

// Sets PER_DOC_NO_MAIN to 0 for clients with no visit of the appointment type between now minus
// days and now, both ends included. With 30 days and now at 31 March 12:00 the period starts on 1
// March 12:00. A visit dated later than now does not count. With days 0 the period shrinks to one
// moment and would clear nearly everybody, so ClearLeads refuses 0 beforehand.
int ClearLeadSpecialists(int days, const QDateTime& now)
{
    RequireClientsWritable();
    return ExecSqlText(
        QStringLiteral("update PERSONS set PER_DOC_NO_MAIN = 0 where NOT EXISTS (select VIS_NO "
                       "from VISITS where (PER_NO = VIS_PAT_NO) and (VIS_VTY_NO = :Type) and "
                       "(VIS_DATE_PS >= :ADate1) and (VIS_DATE_PS <= :ADate2))"),
        {{QStringLiteral("Type"), AppointmentVisitType},
         {QStringLiteral("ADate1"), now.addDays(-days)},
         {QStringLiteral("ADate2"), now}});
}

void ClearPhoto(double perNo)
{
    RequireClientsWritable();
    ExecSqlText(QStringLiteral("update PERSONS set PER_PIC = NULL where PER_NO = :PerNo"),
                {{QStringLiteral("PerNo"), perNo}});
}

void ShowReport(const TReportDocument& document)
{
    // The sink in force is read by putting it back at once.
    TReportSink sink = SetReportSink({});
    // Setting an empty sink was only the way to get the current one. It must be put back before
    // anything else, or later reports would miss it.
    SetReportSink(sink);
    if (sink) {
        sink(document);
        return;
    }
    // Without a sink the report goes to a preview window, which this variable owns until the modal
    // run is over.
    const auto preview = CreateReportPreview(document);
    ShowModal(preview.get());
}

// --- the window part
// -------------------------------------------------------------------------------

TPatActions::TPatActions(TPatientsForm* clients, TPatGroupsPanel* groups)
    : QObject(clients), FClients(clients), FGroups(groups)
{
    setObjectName(QStringLiteral("PatActions"));
    QMenu* menu = FClients->PopupMenu;
    // After the group items, before the organisation column's radio items.
    QAction* orgItems = FClients->OrgColumnPayItem;
    // This item is inserted before the organisation items, while the ones made by add below go to
    // the end of the menu, so the order of these statements is the order the user sees.
    CallItem = new QAction(U("Включить в список вызовов"), this);
    connect(CallItem, &QAction::triggered, this, [this] { CallList(); });
    menu->insertAction(orgItems, CallItem);
    menu->insertSeparator(orgItems);

    // Returns the action so that it can be kept in a field: ApplyReadOnly, the shortcuts and the
    // changing caption need it later.
    const auto add = [this, menu](const char* caption, auto slot) {
        QAction* a = menu->addAction(U(caption), this, slot);
        return a;
    };
    menu->addSeparator();
    TemplateItem = add("Печать документа по &шаблону", [this] { PrintByTemplate(); });
    PlasticItem = add("Печат&ь пластиковой карты", [this] { PrintPlasticCard(); });
    menu->addSeparator();
    PrintListItem = add("&Печать списка", [this] { PrintList(); });
    PrintListItem->setShortcut(Qt::Key_F9);
    PrintListItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action must belong to the window as well as to the menu for F9 to work while the menu is
    // closed.
    FClients->addAction(PrintListItem);
    ExcelItem = add("Экспорт в MS Excel", [this] { ExportExcel(); });
    TextItem = add("&Экспорт в текстовый файл", [this] { ExportText(); });
    menu->addSeparator();
    RecalcKOItem = add("Пересчитать коэффициент оплаты по &накопительной системе скидок для "
                       "выделенных клиентов",
                       [this] { RecalcKO(); });
    IncomeItem =
        add("Пересчитать общую сумму дохода по каждому клиенту", [this] { RecalcIncome(); });
    SaldoItem = add("Пересчитать платежное сальдо по каждому клиенту", [this] { RecalcSaldo(); });
    LeadsItem = add("Очистить ведущих специалистов по установленному сроку давности",
                    [this] { ClearLeads(); });
    menu->addSeparator();
    SelectAllItem =
        add("Выделить все", [this] { SelectAllRows(FClients->Data().TabQuery(), FClients->PatG); });
    SelectAllItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Limited to the grid itself, so that Ctrl+A in an edit of the filter panel still selects the
    // text there.
    SelectAllItem->setShortcutContext(Qt::WidgetShortcut);
    FClients->PatG->addAction(SelectAllItem);
    // "&Обновить список" moves below.
    menu->removeAction(FClients->RefreshItem);
    menu->addAction(FClients->RefreshItem);
    QMenu* service = menu->addMenu(U("Служебные функции"));
    PhotoItem =
        service->addAction(U("Очистить фотографию..."), this, [this] { ClearPhotoOfCurrent(); });
    // Rights and the number of days are read anew each time the menu opens, so a change made while
    // the window is open shows up without recreating it.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        ApplyReadOnly(HasUserFunction(ClientsReadOnlyRight));
        LeadsItem->setText(U("Очистить ведущих специалистов по установленному сроку давности (") +
                           QString::number(LeadDays()) + U(" дней)"));
    });

    // The filter panel: the call-list row and the print buttons.
    auto* grid = qobject_cast<QGridLayout*>(FClients->FilterPanel->layout());
    // rowCount is the first free row. If it is 6, row 5 loses its stretch, the call row becomes 6,
    // the print row 7, and row 8 takes the stretch that keeps everything pushed to the top.
    int row = grid ? grid->rowCount() : 0;
    if (grid)
        grid->setRowStretch(row - 1, 0);
    QWidget* panel = FClients->FilterPanel;
    CallBtn = new QPushButton(U("Включить в список на дату:"), panel);
    CallBtn->setObjectName(QStringLiteral("CallBtn"));
    CallBtn->setToolTip(U("Включить выделенных клиентов в список вызовов"));
    // The date starts as today and is also used by the menu item, since both ways lead to
    // CallList.
    CallDateE = new QDateEdit(QDate::currentDate(), panel);
    CallDateE->setObjectName(QStringLiteral("CallDateE"));
    CallDateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    CallDateE->setCalendarPopup(true);
    connect(CallBtn, &QPushButton::clicked, this, [this] { CallList(); });
    const auto button = [panel](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(U(caption), panel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(U(hint));
        return b;
    };
    PrintListBtn = button("PrintListBtn", "Печать списка", "Печать списка клиентов");
    PrintCardBtn = button("PrintCardBtn", "Печать карты", "Печать карты клиента");
    TemplateBtn = button("TemplateBtn", "По шаблону",
                         "Печать по шаблону (ширина страницы - из настроек шаблона)");
    TemplateEditBtn = button("TemplateEditBtn", "В редакторе",
                             "Печать по шаблону и циклическая печать из редактора (ширина "
                             "страницы - по размеру бумаги в принтере)");
    connect(PrintListBtn, &QPushButton::clicked, this, [this] { PrintList(); });
    connect(PrintCardBtn, &QPushButton::clicked, this, [this] { PrintClientCard(); });
    connect(TemplateBtn, &QPushButton::clicked, this, [this] { PrintByTemplate(); });
    connect(TemplateEditBtn, &QPushButton::clicked, this, [this] { PrintByTemplateInEditor(); });
    // The buttons are created even without a grid layout, so the fields are valid in either case;
    // only their placement depends on it.
    if (grid) {
        grid->addWidget(CallBtn, row, 0, 1, 2);
        // The row number moves on only here, after the button and the date have been put side by
        // side.
        grid->addWidget(CallDateE, row++, 2);
        auto* prints = new QHBoxLayout;
        for (QPushButton* b : {PrintListBtn, PrintCardBtn, TemplateBtn, TemplateEditBtn})
            prints->addWidget(b);
        grid->addLayout(prints, row++, 0, 1, 3);
        grid->setRowStretch(row, 1);
    }
    connect(FClients, &TPatientsForm::RightsApplied, this, &TPatActions::ApplyReadOnly);
    // The signal brings later changes of the rights, and this call sets the present state. It must
    // stay after the creation of the items and of CallBtn, because ApplyReadOnly uses them without
    // a null test.
    ApplyReadOnly(HasUserFunction(ClientsReadOnlyRight));
}

// Touches only the commands that write; printing and exporting stay available to a read-only user.
// This is for display, as the writing commands check the right again when run.
void TPatActions::ApplyReadOnly(bool readOnly)
{
    for (QAction* a : {CallItem, RecalcKOItem, IncomeItem, SaldoItem, LeadsItem, PhotoItem})
        a->setEnabled(!readOnly);
    CallBtn->setEnabled(!readOnly);
}

// Gives 0 for each way the setting can be missing: no PreDM object, a closed or empty query, or no
// such column. ClearLeads takes 0 as "not set" and stops.
int TPatActions::LeadDays()
{
    TPreDM* pre = PreDM();
    if (!pre)
        return 0;
    TQuery& opt = pre->TabOptQuery();
    if (!opt.Active() || opt.IsEmpty() || !opt.HasField(QStringLiteral("OPT_DOC_MAIN_DAYS")))
        return 0;
    return opt.FieldByName(QStringLiteral("OPT_DOC_MAIN_DAYS")).AsInteger();
}

double TPatActions::CurrentClient()
{
    return ListedClient(*FClients);
}

QList<double> TPatActions::SelectedClients()
{
    QList<double> keys;
    for (const TGroupMember& c : SelectedListedClients(*FClients))
        keys << c.PerNo;
    return keys;
}

// Adds the selected clients to the call list for the date in the filter panel. Returns true only
// if at least one row was added, so an empty selection gives false even without an error.
bool TPatActions::CallList()
{
    if (RefuseClientsReadOnly())
        return false;
    ShowMessage(GetMes(CallListMessage));
    const QList<double> chosen = SelectedClients();
    const QDate day = CallDateE->date();
    int added = 0;
    const bool done = Guarded([&] {
        // Without a PreDM object the rows are stored with 0 in VIS_PMT_NO.
        const double pmtNo = PreDM() ? PreDM()->PmtNo : 0;
        added = AddToCallList(chosen, day, pmtNo);
    });
    FClients->InitRefreshPats();
    ShowMessage(U("Выделенные клиенты добавлены в список вызовов на дату <") +
                day.toString(QStringLiteral("dd.MM.yyyy")) + U(">\nДобавлено записей: ") +
                QString::number(added));
    return done && added > 0;
}

// Passes three gates before writing: the right, the window with the scale, and the question asked
// over the selected rows. Refusing at one of them leaves the data unchanged.
bool TPatActions::RecalcKO()
{
    if (RefuseClientsReadOnly())
        return false;
    TCalcKOForm form(FClients);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    QList<double> keys;
    if (!ForEachSelectedRow(
            FClients->Data().TabQuery(), FClients->PatG, QStringLiteral("PER_NO"),
            U("Коэффициенты оплаты, используемые по умолчанию в картах всех выделенных клиентов, "
              "будут пересчитаны и заменены на новые по выбранной шкале накопительных скидок. "
              "Продолжить операцию?"),
            [&keys](const TField& key) { keys << key.AsFloat(); }))
        return false;
    const bool done = Guarded([&] { RecalcPaymentCoefficients(keys); });
    FClients->InitRefreshPats();
    return done;
}

bool TPatActions::RecalcIncome()
{
    return AskRecalcAll(U("Пересчитать общую сумму дохода каждого клиента (для всех клиентов)?"),
                        &RecalcIncomeSums);
}

bool TPatActions::RecalcSaldo()
{
    return AskRecalcAll(U("Пересчитать платежное сальдо каждого клиента (для всех клиентов)?"),
                        &RecalcBalances);
}

// The common course of the two recalculations that cover the whole table, whatever is selected in
// the list. The list is re-read even after an error, so it shows what is really stored.
bool TPatActions::AskRecalcAll(const QString& question, void (*recalc)())
{
    if (RefuseClientsReadOnly())
        return false;
    if (!AskYesNo(question))
        return false;
    const bool done = Guarded(recalc);
    FClients->InitRefreshPats();
    return done;
}

bool TPatActions::ClearLeads()
{
    if (RefuseClientsReadOnly())
        return false;
    // Read once and used both in the question and in the work, so the period the user confirms is
    // the one applied.
    const int days = LeadDays();
    if (days == 0) {
        ShowMessage(U("Параметр настроек <Назначать нового ведущего специалиста через ... дней> "
                      "не задан. Операция не может быть выполнена. Задайте параметр в <Настройках "
                      "частных> и повторите операцию."));
        return false;
    }
    if (!AskYesNo(U("Ведущие специалисты в картах клиентов, будут удалены по установленному "
                    "сроку давности (") +
                  QString::number(days) + U(" дней). Выполнить операцию?")))
        return false;
    // The server's time is asked for inside the guarded work, so a failure of that call is
    // reported in the same way as one of the update.
    const bool done = Guarded([days] { ClearLeadSpecialists(days, ServerNow()); });
    FClients->InitRefreshPats();
    if (done)
        ShowMessage(U("Операция выполнена."));
    return done;
}

// Works on the current client alone, not on the selection, and returns without re-reading the
// list.
bool TPatActions::ClearPhotoOfCurrent()
{
    if (RefuseClientsReadOnly())
        return false;
    const double client = CurrentClient();
    if (client == 0)
        return false;
    if (!AskYesNo(U("Фотография в карте выделенной персоны будет удалена. Продолжить?")))
        return false;
    return Guarded([client] { ClearPhoto(client); });
}

bool TPatActions::PrintList()
{
    return Guarded([this] {
        ShowReport(BuildPatsReport(FClients->Data().TabQuery(), PatsPrintHead(*FClients)));
    });
}

bool TPatActions::PrintClientCard()
{
    const double client = CurrentClient();
    if (client == 0)
        return false;
    // The leading :: picks the free function. Without it the name would resolve to this method,
    // which takes no arguments.
    return Guarded([client] { ::PrintClientCard(&RequireMainDatabase(), client); });
}

// The common first step of both template commands: fills dot with the chosen template and returns
// the client, or 0 when there is no current client or the choice was cancelled.
double TPatActions::ChooseClientTemplate(TDotParams& dot)
{
    const double client = CurrentClient();
    if (client == 0)
        return 0;
    // Starts from a fresh context so that nothing set for an earlier print remains.
    // PrintByTemplate passes no client number to PrintRtfFile; this is where the number is put.
    TemplateContext = TTemplateContext{};
    TemplateContext.PerNo = client;
    // A cancelled choice prints nothing.
    if (SelectDot(dot, TemplatesDir()) == 0 || dot.Path.isEmpty())
        return 0;
    return client;
}

bool TPatActions::PrintByTemplate()
{
    TDotParams dot;
    if (ChooseClientTemplate(dot) == 0)
        return false;
    return Guarded([&dot] { PrintRtfFile(dot.Path, dot.PaperCode, 1, dot.Orientation); });
}

bool TPatActions::PrintByTemplateInEditor()
{
    TDotParams dot;
    const double client = ChooseClientTemplate(dot);
    if (client == 0)
        return false;
    TLibDM* lib = LibDM();
    // Editing goes through the shared library module, and unlike RecalcBalances no temporary one
    // is made: without it the command ends with false.
    if (!lib)
        return false;
    return Guarded([&] { lib->EditDotFile(dot.Path, client); });
}

bool TPatActions::PrintPlasticCard()
{
    const double client = CurrentClient();
    if (client == 0)
        return false;
    ShowPlasticCard(client, FClients);
    return true;
}

bool TPatActions::ExportText()
{
    return ExportGridTextAsk(FClients->PatG, ListTitle);
}

bool TPatActions::ExportExcel()
{
    return ExportGridToExcel(*FClients->PatG, U("Отчет Excel.xls"), 5,
                             PreDM() ? PreDM()->DocsDir : QString());
}

// Meant to run once per window, since each call adds another set of items and buttons. The groups
// panel comes first because TPatActions takes it as an argument and places its items after the
// group ones.
void InstallPatientsExtras(TPatientsForm* clients)
{
    TPatGroupsPanel* groups = InstallGroupsPanel(clients);
    // The result is not kept: the constructor makes the clients window its parent, and that window
    // deletes it.
    new TPatActions(clients, groups);
}
