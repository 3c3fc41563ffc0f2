/*
 * Shows the courses (invoices) of one client with filters, totals, colours and prints, and beside
 * them the client's service programmes. The filter boxes become a TCoursesFilter, BuildCoursesSql
 * turns it into a statement with its parameters, and InitRefreshOrd reopens the list, returns to
 * the right row and recomputes the totals. Course windows are separate: OpenNew passes them
 * starting values through CardCourseHandOver and gets the new key back through CardNewCourseNo,
 * two process-wide slots that must be cleared after use. A course key of 0 means "none"
 * throughout. The free functions in the rules section hold the logic that needs no widgets.
 */
#include "clients/card/PatCardCourses.h"

#include "clients/card/CardDotPrint.h"
#include "clients/card/PatCard.h"
#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardContracts.h"
#include "clients/card/PatCardPrint.h"
#include "clients/groups/PatPrint.h"
#include "clients/list/PatientsData.h"
#include "clients/orgs/OrgsData.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/Lookups.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridCommands.h"
#include "core/ui/GridColumns.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <iterator>
#include <utility>

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// The first right limits the list to the division in OPT_DIV_NO, the second enables the button
// that clears ORD_PAID, and the third enables the button that releases a course marked as in use.
constexpr int RightByDivision = 100020;
constexpr int RightUnlock = 100018;
constexpr int RightReleaseLock = 100062;

const QString CoursesReadOnlyText = QStringLiteral("Право доступа к счетам только для чтения.");

const QString OrdNoF = QStringLiteral("ORD_NO");

// Holds the callback set by SetNewCourseCharge for the whole process. It is empty until then,
// which is why ChargeNewCourse tests it before calling.
TNewCourseCharge& NewCourseCharge()
{
    static TNewCourseCharge charge;
    return charge;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a dialog, Qt would otherwise let Enter press one of these buttons while the user is in a
    // field or the grid.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QLineEdit* Total(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(110);
    return e;
}

// Starts with the given widget and climbs to the nearest card. The result is null when the page
// sits outside a card, so callers must test it.
TPatientForm* CardOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* card = qobject_cast<TPatientForm*>(w))
            return card;
    return nullptr;
}

// Gives 0 when the preferences are not loaded or the table has no such column, so a database
// without the field does not raise an error during painting.
double PreferenceNumber(const char* field)
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabPreQuery().Active() || !pre->TabPreQuery().HasField(QLatin1String(field)))
        return 0;
    return pre->TabPreQuery().FieldByName(QLatin1String(field)).AsFloat();
}

// The courses grid's cells: coloured by the rule, sums shown as "#.00".
class TCoursesDelegate : public TCellColourDelegate
{
public:
    using TCellColourDelegate::TCellColourDelegate;
    // Tells which columns hold sums. While it is unset, the cells keep the text of the base class.
    std::function<bool(int column)> IsMoney;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TCellColourDelegate::initStyleOption(option, index);
        // The raw value is read through EditRole and not from the display text. A null stays blank
        // instead of turning into 0.00, while 1234.5 is shown as 1234.50.
        const QVariant v = index.data(Qt::EditRole);
        if (IsMoney && IsMoney(index.column()) && !v.isNull())
            option->text = QString::number(v.toDouble(), 'f', 2);
    }
};

} // namespace

// One slot shared by the page and the course windows. OpenNew fills it just before opening a
// window and resets it afterwards, also when the window throws.
TCardCourseHandOver& CardCourseHandOver()
{
    static TCardCourseHandOver handOver;
    return handOver;
}

// OpenNew sets this to 0 before the window opens and reads it after a store, so a value other than
// 0 is the key the window left for the course it has just made.
double& CardNewCourseNo()
{
    static double key = 0;
    return key;
}

// --- rules ---------------------------------------------------------------------------------------

TCoursesSql BuildCoursesSql(const TCoursesFilter& f)
{
    // Text and parameters grow together: a condition that adds a placeholder also inserts its
    // value, so the statement never names a parameter that was not supplied.
    TCoursesSql s;
    // Outer joins throughout: a course whose specialist, tariff or currency row is missing is
    // still listed.
    s.Text = QStringLiteral(
        "select ORD_NO, ORD_TITLE, ORD_DOC1_NO, ORD_DOC3_NO, ORD_DOC2_NO, ORD_DOC4_NO, ORD_STRT, "
        "ORD_FINI, ORD_PAID, PER_FULL_NAME, TRF_NAME, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE, "
        "CUR_DENOTE, DIV_NAME, DIV_COLOR, ORD_CRN_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, "
        "PMT_NAME, ORG_NAME, ORD_PMT_NO, ORD_ORG_NO, ORD_DIV_NO from ORDERS left join PERSONS on "
        "(ORD_DOC1_NO = PER_NO) left join TARIFFS on (ORD_TRF_NO = TRF_NO) left join CURRENCY on "
        "(ORD_CRN_NO = CURRENCY_NO) left join DIVISIONS on (ORD_DIV_NO = DIV_NO) left join "
        "PAYMETHODS on (ORD_PMT_NO = PMT_NO) left join ORGANIZATIONS on (ORD_ORG_NO = ORG_NO) "
        // Organisation 0 is the row that stands for none: a course of none shows no name.
        "and (ORG_NO <> 0) "
        "where (ORD_PAT_NO = :PerNo)");
    s.Params.insert(QStringLiteral("PerNo"), f.PerNo);
    if (f.Finished)
        s.Text += QStringLiteral(" and (ORD_FINI is not null)");
    if (f.Paid)
        s.Text += QStringLiteral(" and (ORD_PAID is not null)");
    // A key of 0 means that the filter is off, for the tariff here and for the payment method
    // below.
    if (f.TrfNo != 0) {
        s.Text += QStringLiteral(" and (ORD_TRF_NO = :TrfNo)");
        s.Params.insert(QStringLiteral("TrfNo"), f.TrfNo);
    }
    if (f.PmtNo != 0) {
        s.Text += QStringLiteral(" and (ORD_PMT_NO = :PmtNo)");
        s.Params.insert(QStringLiteral("PmtNo"), f.PmtNo);
    }
    // The null test is needed because in SQL a comparison of null with 121 is not true, so courses
    // without a payment method would otherwise drop out of the list.
    if (!f.ShowHidden)
        s.Text += QStringLiteral(" and ((ORD_PMT_NO is null) or (ORD_PMT_NO <> 121))");
    // This has a flag of its own because DivNo 0 is a real choice here: coalesce then matches the
    // courses that have no division.
    if (f.ByDivision) {
        s.Text += QStringLiteral(" and (coalesce(ORD_DIV_NO, 0) = :DivNo)");
        s.Params.insert(QStringLiteral("DivNo"), f.DivNo);
    }
    // ORD_NO settles the order of courses opened at the same moment, so a refresh does not shuffle
    // them.
    s.Text += QStringLiteral(" order by ORD_STRT desc, ORD_NO desc");
    return s;
}

// Decides the window for a new course, which has no type yet, and serves as the fallback of
// CourseFormByType.
QString CourseFormByEdition(const QString& profileCode)
{
    if (profileCode == u"KARVELIN")
        return QStringLiteral("TOrvForm");
    if (profileCode == u"KARVDENT")
        return QStringLiteral("TOrdForm");
    return QStringLiteral("TOrcForm");
}

// The stored type wins over the edition: a course of type 102 opens in TOrdForm even under
// KARVELIN. A type outside 101 to 105, such as 0, falls back to the edition's window, TOrvForm in
// that case.
QString CourseFormByType(int ordType, const QString& profileCode)
{
    switch (ordType) {
    case 101:
        return QStringLiteral("TOrvForm");
    case 102:
        return QStringLiteral("TOrdForm");
    case 103:
    case 104:
        return QStringLiteral("TOrcForm");
    case 105:
        return QStringLiteral("TOrsForm");
    default:
        return CourseFormByEdition(profileCode);
    }
}

// The width of 10 pads with spaces that are trimmed again, so 350 gives "350.00". With mixed
// currencies the result is a plain "0", whatever value was passed.
QString TCoursesTotals::Text(double v) const
{
    return Mixed ? QStringLiteral("0") : QString::asprintf("%10.2f", v).trimmed();
}

// Walks the open list once and splits the sums by ORD_PAID. With one paid course of 100 and one
// unpaid of 250, All is 350, Closed is 100 and Open is 250. The Ko fields do the same with
// ORD_TOTAL_PAY. A closed or empty list gives the initial totals.
TCoursesTotals CoursesTotals(TQuery& list)
{
    TCoursesTotals t;
    if (!list.Active() || list.IsEmpty())
        return t;
    // The walk moves the query's current row, which the page uses as the selected course, so the
    // position is kept here and put back after the loop.
    const int at = list.RecNo();
    QString prev;
    bool first = true;
    for (list.First(); !list.Eof(); list.Next()) {
        const double price = list.FieldByName(QStringLiteral("ORD_TOTAL_PRICE")).AsFloat();
        const double pay = list.FieldByName(QStringLiteral("ORD_TOTAL_PAY")).AsFloat();
        const QString cur = list.FieldByName(QStringLiteral("CUR_DENOTE")).AsString();
        // Comparing each row with its neighbour is enough: a list with two different currencies
        // must change from one to the other somewhere. The flag stays set even if the first
        // currency returns later.
        if (!first && cur != prev)
            t.Mixed = true;
        first = false;
        prev = cur;
        t.All += price;
        t.AllKo += pay;
        if (list.FieldByName(QStringLiteral("ORD_PAID")).IsNull()) {
            t.Open += price;
            t.OpenKo += pay;
        } else {
            t.Closed += price;
            t.ClosedKo += pay;
        }
    }
    if (at > 0)
        list.SetRecNo(at);
    // Amounts in different currencies cannot be added, so all six sums are dropped and Text shows
    // "0" for them.
    if (t.Mixed)
        t.All = t.AllKo = t.Closed = t.ClosedKo = t.Open = t.OpenKo = 0;
    return t;
}

// Asks the database for the sum and leaves the list's current row alone. Keys travel as
// parameters: two of them produce "in (:N0, :N1)" with N0 and N1 bound to their values. An empty
// list returns early because "in ()" is not valid SQL, and coalesce turns the null of a SUM over
// no rows into 0.
double SelectedCoursesSum(const QList<double>& ordNos)
{
    if (ordNos.isEmpty())
        return 0;
    QStringList names;
    QVariantMap params;
    for (int i = 0; i < ordNos.size(); ++i) {
        names << QStringLiteral(":N%1").arg(i);
        params.insert(QStringLiteral("N%1").arg(i), ordNos[i]);
    }
    return SelectFloat(QStringLiteral("select coalesce(SUM(ORD_TOTAL_PAY), 0) from ORDERS where "
                                      "ORD_NO in (%1)")
                           .arg(names.join(QStringLiteral(", "))),
                       params);
}

// Closes all given courses in one transaction, so either each of them gets its closing time or
// none does. Database errors are shown here, and the caller only learns from false that nothing
// was committed.
bool CloseCourses(const QList<double>& ordNos)
{
    if (HasUserFunction(CardRight::CoursesReadOnly)) {
        ShowWarning(CoursesReadOnlyText);
        return false;
    }
    TDatabase& db = RequireMainDatabase();
    try {
        TTransactionScope tx(&db);
        // Read once before the loop, so that courses closed together carry the same time, taken
        // from the server and not from the workstation.
        const QDateTime now = ServerNow();
        for (double no : ordNos)
            ExecSqlText(QStringLiteral("update ORDERS set ORD_PAID = :Now where ORD_NO = :No"),
                        {{QStringLiteral("Now"), now}, {QStringLiteral("No"), no}});
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

bool ProgrammeInForce(const QDateTime& from, const QDateTime& to, const QDateTime& now)
{
    // A programme with a missing start or end date counts as not in force. As an example of the
    // check below, an end date of 10 March 14:00 still holds at 23:59 that day and fails at 00:00
    // on 11 March.
    if (!from.isValid() || !to.isValid())
        return false;
    // The end day counts whole, whatever time of day the date carries.
    return from <= now && now < QDateTime(to.date().addDays(1), QTime(0, 0));
}

// --- the page ------------------------------------------------------------------------------------

TPatCardCourses::TPatCardCourses(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable)
{
    // Right 100027 keeps the client's own data from being stored (the card's OK); the courses are
    // rows of their own, written at once under their own right (100035).
    setObjectName(QStringLiteral("PatCardCourses"));
    // The queries are created before the models and handlers below, which keep plain pointers to
    // them.
    TDatabase* db = &RequireMainDatabase();
    FList = std::make_unique<TQuery>(db);
    FEnc = std::make_unique<TQuery>(db);

    OrvsP = new QGroupBox(this);
    OrvsP->setObjectName(QStringLiteral("OrvsP"));
    auto* ol = new QVBoxLayout(OrvsP);
    // The rows of filters, commands, prints and totals wrap in a narrow card rather than widen
    // the page past it.
    auto* filters = new TFlowLayout;
    ByOrdFinCB = new QCheckBox(U("Выполненные"), OrvsP);
    ByOrdFinCB->setObjectName(QStringLiteral("ByOrdFinCB"));
    ByOrdPaidCB = new QCheckBox(U("Оплаченные"), OrvsP);
    ByOrdPaidCB->setObjectName(QStringLiteral("ByOrdPaidCB"));
    ByOrdTrfCB = new QCheckBox(U("Тариф:"), OrvsP);
    ByOrdTrfCB->setObjectName(QStringLiteral("ByOrdTrfCB"));
    OrdTrfE = new QLineEdit(OrvsP);
    OrdTrfE->setObjectName(QStringLiteral("OrdTrfE"));
    OrdTrfE->setReadOnly(true);
    OrdTrfSelBtn = Button(OrvsP, "OrdTrfSelBtn", QStringLiteral("..."), U("Выбор тарифа"));
    ByPmtCB = new QCheckBox(U("ФО:"), OrvsP);
    ByPmtCB->setObjectName(QStringLiteral("ByPmtCB"));
    PmtE = new QLineEdit(OrvsP);
    PmtE->setObjectName(QStringLiteral("PmtE"));
    PmtE->setReadOnly(true);
    PmtSelBtn = Button(OrvsP, "PmtSelBtn", QStringLiteral("..."), U("Выбор формы оплаты"));
    ColorCB = new QCheckBox(U("Цвет:"), OrvsP);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    Color1RB = new QRadioButton(U("Оплаты"), OrvsP);
    Color1RB->setObjectName(QStringLiteral("Color1RB"));
    // Both radio buttons share the parent OrvsP, so Qt makes them exclusive. The choice has no
    // effect while ColorCB is unticked.
    Color1RB->setChecked(true);
    Color2RB = new QRadioButton(U("Подразделения"), OrvsP);
    Color2RB->setObjectName(QStringLiteral("Color2RB"));
    RefreshBtn = Button(OrvsP, "RefreshBtn", U("Обновить список"));
    const QList<QWidget*> filterRow{ByOrdFinCB, ByOrdPaidCB, ByOrdTrfCB, OrdTrfE, OrdTrfSelBtn,
                                    ByPmtCB,    PmtE,        PmtSelBtn};
    for (QWidget* w : filterRow)
        filters->addWidget(w);
    OrdTrfE->setMinimumWidth(90);
    OrdTrfE->setMaximumWidth(140);
    PmtE->setMinimumWidth(90);
    PmtE->setMaximumWidth(140);
    OrdTrfSelBtn->setMaximumWidth(28);
    PmtSelBtn->setMaximumWidth(28);

    OrdsDBG = new QTableView(OrvsP);
    OrdsDBG->setObjectName(QStringLiteral("OrdsDBG"));
    OrdsDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, because closing and the sum of the selection work on all of
    // them.
    OrdsDBG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OrdsDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OrdsDBG->verticalHeader()->hide();
    OrdsDBG->verticalHeader()->setDefaultSectionSize(20);
    FModel = new TQueryModel(FList.get(), this);
    const std::pair<const char*, const char*> titles[] = {{"ORD_NO", "Номер"},
                                                          {"ORD_STRT", "Открыт"},
                                                          {"ORD_PAID", "Закрыт"},
                                                          {"PER_FULL_NAME", "Ведущий"},
                                                          {"DIV_NAME", "Подразделение"},
                                                          {"ORG_NAME", "Организация"},
                                                          {"PMT_NAME", "ФО"},
                                                          {"TRF_NAME", "Тариф"},
                                                          {"ORD_TOTAL_PRC_ALL", "Всего"},
                                                          {"ORD_TOTAL_PAY_ALL", "Всего КО"},
                                                          {"ORD_TOTAL_PRICE", "К оплате"},
                                                          {"ORD_TOTAL_PAY", "К оплате КО"},
                                                          {"CUR_DENOTE", "-"},
                                                          {"ORD_TYPE", "Тип"}};
    // Collects the fields in the order of the titles. The handler below copies this list, since it
    // runs long after the constructor has ended, and uses it as the order of the columns.
    QStringList shown;
    for (const auto& [field, title] : titles) {
        FModel->SetColumnTitle(QLatin1String(field), U(title));
        shown << QLatin1String(field);
    }
    OrdsDBG->setModel(FModel);
    FModel->AttachView(OrdsDBG);
    KeepColumnsSizedAndFitted(OrdsDBG, QStringLiteral("PER_FULL_NAME"), 12, 200);
    // Columns are arranged at each model reset, because reopening the statement rebuilds them.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this, shown] {
        // The number keeps its own width; the lead's name takes what the others leave.
        if (FList->Active())
            ArrangeGridColumns(OrdsDBG, *FList, shown, 0);
    });
    // Colours by closing or division; sums with two decimals. Rows are read in place: moving
    // the list while painting would move the grid's current row.
    auto* delegate = new TCoursesDelegate(
        [this](const QModelIndex& index, const QStyleOptionViewItem&) -> QColor {
            if (!ColorCB->isChecked() || !FList->Active())
                return {};
            const int row = index.row();
            if (Color1RB->isChecked()) {
                const bool paid =
                    !FList->Value(row, FList->FindFieldIndex(QStringLiteral("ORD_PAID"))).isNull();
                return ColorRefToQColor(TColorRef(
                    PreferenceNumber(paid ? "PRE_ORD_COLOR_PAID" : "PRE_ORD_COLOR_NPAID")));
            }
            // A course without a division, or a division without a colour, yields 0 here and gets
            // no background of its own.
            const double colour =
                FList->Value(row, FList->FindFieldIndex(QStringLiteral("DIV_COLOR"))).toDouble();
            return colour != 0 ? ColorRefToQColor(TColorRef(colour)) : QColor();
        },
        OrdsDBG);
    // The column is identified by its field name, so the formatting does not depend on where the
    // field stands in the statement.
    delegate->IsMoney = [this](int column) {
        const QString f = FList->Active() ? FList->FieldName(column).toUpper() : QString();
        return f == u"ORD_TOTAL_PRC_ALL" || f == u"ORD_TOTAL_PAY_ALL" || f == u"ORD_TOTAL_PRICE" ||
               f == u"ORD_TOTAL_PAY";
    };
    OrdsDBG->setItemDelegate(delegate);

    // Each total keeps its caption beside it when the row of totals wraps.
    auto* sums = new TFlowLayout;
    const auto total = [&](const char* caption, const char* name) {
        auto* pair = new QWidget(OrvsP);
        auto* pl = new QHBoxLayout(pair);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(new QLabel(U(caption), pair));
        QLineEdit* box = Total(pair, name);
        pl->addWidget(box);
        sums->addWidget(pair);
        return box;
    };
    OrdSumKoE = total("Итого к оплате с КО:", "OrdSumKoE");
    OrzSumKoE = total("Закрыто с КО:", "OrzSumKoE");
    OrnSumKoE = total("Не закрыто с КО:", "OrnSumKoE");
    SumSelKoE = total("Сумма выделенных:", "SumSelKoE");
    // The three totals without KO sit on a hidden panel.
    auto* hidden = new QWidget(OrvsP);
    hidden->setObjectName(QStringLiteral("SumNoKoP"));
    auto* hl = new QHBoxLayout(hidden);
    OrdSumE = Total(hidden, "OrdSumE");
    OrzSumE = Total(hidden, "OrzSumE");
    OrnSumE = Total(hidden, "OrnSumE");
    hl->addWidget(OrdSumE);
    hl->addWidget(OrzSumE);
    hl->addWidget(OrnSumE);
    hidden->hide();
    sums->addWidget(hidden);

    auto* cmds = new TFlowLayout;
    InsOrdBtn = Button(OrvsP, "InsOrdBtn", U("&Добавить"));
    UpdOrdBtn = Button(OrvsP, "UpdOrdBtn", U("&Изменить"));
    DelOrdBtn = Button(OrvsP, "DelOrdBtn", U("&Удалить"));
    CloseSelBtn = Button(OrvsP, "CloseSelBtn", U("Закрыть выделенные счета..."));
    ClearPaidBtn = Button(OrvsP, "ClearPaidBtn", U("&Разблокировать счет"));
    ClearOrdUserBtn =
        Button(OrvsP, "ClearOrdUserBtn", U("&Снять признак занятости у выделенного счета"));
    InsConBtn = Button(OrvsP, "InsConOrdBtn", U("Договор"), U("Новый договор"));
    PrintA4Btn = Button(OrvsP, "PrintA4Btn", U("Счет А4"), U("Печать 1 - счета / курса лечения"));
    PrintA5Btn = Button(OrvsP, "PrintA5Btn", U("Счет А5"));
    D1Btn = Button(OrvsP, "D1Btn", U("Д1"), U("Печать Д - &договора"));
    D2Btn = Button(OrvsP, "D2Btn", U("Д2"));
    D3Btn = Button(OrvsP, "D3Btn", U("Д3"));
    PrintCardBtn = Button(OrvsP, "PrintCardBtn", U("Карта"),
                          U("Печать всех курсов лечения / счетов &пациента"));
    // The context is rebuilt from an empty one at each use, so that fields set by an earlier print
    // do not carry over into this document.
    OrdPrint = new TCardDotPrint(this, "DotSelOrdBtn", "PrintQROrdBtn", U("Ш"), [this] {
        TemplateContext = TTemplateContext();
        TemplateContext.PerNo = FPerNo;
        TemplateContext.OrdNo = CurrentCourse();
    });
    // One row of commands: the list's, release, the prints, then the colours and the refresh.
    // The contract prints are named by a letter and a digit: their buttons need no more.
    for (QPushButton* b : {D1Btn, D2Btn, D3Btn})
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) +
                           2 * b->fontMetrics().height());
    // These two lists serve twice: for the row of commands here and for the tab order further
    // down. A button added to one of them is covered in both places.
    const QList<QWidget*> before{InsOrdBtn,    UpdOrdBtn,       DelOrdBtn,  CloseSelBtn,
                                 ClearPaidBtn, ClearOrdUserBtn, InsConBtn,  PrintA4Btn,
                                 PrintA5Btn,   D1Btn,           D2Btn,      D3Btn,
                                 PrintCardBtn};
    const QList<QWidget*> after{ColorCB, Color1RB, Color2RB, RefreshBtn};
    for (QWidget* w : before)
        cmds->addWidget(w);
    cmds->addWidget(OrdPrint->Together(OrvsP));
    for (QWidget* w : after)
        cmds->addWidget(w);
    ol->addLayout(filters);
    ol->addLayout(cmds);
    ol->addWidget(OrdsDBG, 1);
    ol->addLayout(sums);

    auto* encP = new QGroupBox(U("Программы обслуживания"), this);
    encP->setObjectName(QStringLiteral("EncP"));
    auto* el = new QVBoxLayout(encP);
    EncG = new QTableView(encP);
    EncG->setObjectName(QStringLiteral("EncG"));
    EncG->setSelectionBehavior(QAbstractItemView::SelectRows);
    EncG->setSelectionMode(QAbstractItemView::SingleSelection);
    EncG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EncG->verticalHeader()->hide();
    FEncModel = new TQueryModel(FEnc.get(), this);
    FEncModel->SetColumnTitle(QStringLiteral("ENC_NUMBER"), U("Наименование"));
    FEncModel->SetColumnTitle(QStringLiteral("ATT_DATE_STA"), U("Нач."));
    FEncModel->SetColumnTitle(QStringLiteral("ATT_DATE_FIN"), U("Оконч."));
    EncG->setModel(FEncModel);
    FEncModel->AttachView(EncG);
    // A reset can change the current programme without a click, so the button for a course by
    // programme is checked again here.
    connect(FEncModel, &QAbstractItemModel::modelReset, this, [this] {
        if (FEnc->Active())
            ArrangeGridColumns(EncG, *FEnc,
                               {QStringLiteral("ENC_NUMBER"), QStringLiteral("ATT_DATE_STA"),
                                QStringLiteral("ATT_DATE_FIN")},
                               140);
        EncRowChanged();
    });
    InsOrd2Btn = Button(encP, "InsOrd2Btn", U("Счет по программе"));
    // Stays disabled until EncRowChanged has found a programme in force.
    InsOrd2Btn->setEnabled(false);
    el->addWidget(EncG, 1);
    el->addWidget(InsOrd2Btn);
    encP->setMaximumWidth(230);

    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("OrdEncSplitter"));
    split->addWidget(OrvsP);
    split->addWidget(encP);
    split->setStretchFactor(0, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->addWidget(split);
    // The Tab key goes through the rows as they are laid out.
    const QList<QWidget*> order =
        filterRow + before + QList<QWidget*>{OrdPrint->ChooseBtn, OrdPrint->PrintBtn} + after +
        QList<QWidget*>{OrdsDBG, OrdSumKoE, OrzSumKoE, OrnSumKoE, SumSelKoE, EncG, InsOrd2Btn};
    // Links each widget to the one before it. The pairs must be set from front to back to form one
    // unbroken chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Handlers.
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshOrd(); });
    // These boxes listen to clicked, which Qt emits for the user's action but not for setChecked.
    // The pick handlers rely on this: they tick the box in code and then refresh once themselves.
    connect(ByOrdFinCB, &QCheckBox::clicked, this, [this] { InitRefreshOrd(); });
    connect(ByOrdTrfCB, &QCheckBox::clicked, this, [this] { InitRefreshOrd(); });
    connect(ByPmtCB, &QCheckBox::clicked, this, [this] { InitRefreshOrd(); });
    connect(ColorCB, &QCheckBox::clicked, this, [this] { OrdsDBG->viewport()->update(); });
    // Using the paid filter also turns on colouring by payment. The setChecked calls emit no
    // clicked signal, so the one refresh at the end is enough.
    connect(ByOrdPaidCB, &QCheckBox::clicked, this, [this] {
        if (!ColorCB->isChecked() || !Color1RB->isChecked()) {
            ColorCB->setChecked(true);
            Color1RB->setChecked(true);
        }
        InitRefreshOrd();
    });
    for (QRadioButton* rb : {Color1RB, Color2RB})
        connect(rb, &QRadioButton::clicked, this, [this] {
            ColorCB->setChecked(true);
            OrdsDBG->viewport()->update();
        });
    connect(OrdTrfSelBtn, &QPushButton::clicked, this, [this] { OrdTrfSelBtnClick(); });
    connect(PmtSelBtn, &QPushButton::clicked, this, [this] { PmtSelBtnClick(); });
    // The sum and text of the selection are updated before the signal, so a listener that asks for
    // them gets the new values.
    connect(OrdsDBG, &QTableView::clicked, this, [this] {
        OrdsCellClick();
        Q_EMIT CourseClicked();
    });
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(OrdsDBG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Q_EMIT CurrentCourseChanged(CurrentCourse()); });
    connect(OrdsDBG, &QTableView::doubleClicked, this, [this] { OrdUpdateItemClick(); });
    connect(InsOrdBtn, &QPushButton::clicked, this, [this] { OrdInsertItemClick(false); });
    connect(InsOrd2Btn, &QPushButton::clicked, this, [this] { OrdInsertItemClick(true); });
    connect(UpdOrdBtn, &QPushButton::clicked, this, [this] { OrdUpdateItemClick(); });
    connect(DelOrdBtn, &QPushButton::clicked, this, [this] { OrdDeleteItemClick(); });
    connect(CloseSelBtn, &QPushButton::clicked, this, [this] { OrdCloseSelItemClick(); });
    connect(ClearPaidBtn, &QPushButton::clicked, this, [this] { ClearPaidItemClick(); });
    connect(ClearOrdUserBtn, &QPushButton::clicked, this, [this] { ClearOrdUserBtnClick(); });
    connect(InsConBtn, &QPushButton::clicked, this, [this] { NewClientContract(this); });
    connect(PrintA4Btn, &QPushButton::clicked, this, [this] { PrintA4BtnClick(); });
    connect(PrintA5Btn, &QPushButton::clicked, this, [this] { PrintA5BtnClick(); });
    connect(D1Btn, &QPushButton::clicked, this, [this] { PrintContractClick(1); });
    connect(D2Btn, &QPushButton::clicked, this, [this] { PrintContractClick(2); });
    connect(D3Btn, &QPushButton::clicked, this, [this] { PrintContractClick(3); });
    connect(PrintCardBtn, &QPushButton::clicked, this, [this] { PrintClientCardClick(); });
    connect(EncG, &QTableView::doubleClicked, this, [this] { EncDblClick(); });
    connect(EncG, &QTableView::clicked, this, [this] { EncRowChanged(); });

    // A reader of courses adds, deletes and closes none, and opens them to look; right 100018
    // unlocks a closed course for him too.
    const bool courses = CoursesWritable(false);
    for (QPushButton* b : {InsOrdBtn, DelOrdBtn, CloseSelBtn})
        b->setEnabled(courses);
    ClearPaidBtn->setEnabled(FWritable && HasUserFunction(RightUnlock));
    ClearOrdUserBtn->setEnabled(FWritable && HasUserFunction(RightReleaseLock));
    InsConBtn->setEnabled(FWritable && !HasUserFunction(ClientsReadOnlyRight));
    if (!courses && FWritable)
        UpdOrdBtn->setText(U("Открыть для просмотра"));

    // The list's pop-up menu: each item does what its button does, and is enabled with it.
    OrdsDBG->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<const char*, const char*> items[] = {
        {"OrdInsertItem", "&Добавить"},
        {"OrdUpdateItem", "&Изменить"},
        {"OrdDeleteItem", "&Удалить"},
        {"OrdCloseSelItem", "Закрыть выделенные счета..."},
        {"ClearPaidItem", "&Разблокировать счет"},
        {"ClearOrdUserItem", "&Снять признак занятости у выделенного счета"},
        {"InsConItem", "Новый до&говор..."},
        {"PrintA4Item", "Печать 1 - счета / курса лечения"},
        {"PrintCSDogoItem", "Печать Д - &договора"},
        {"PrintCSCardItem", "Печать всех курсов лечения / счетов &пациента"},
        {"DotSelOrdItem", "Выбор шаблона документа для печати"},
        {"RefreshOrdItem", "Обновить список"}};
    QPushButton* const itemButtons[] = {InsOrdBtn,    UpdOrdBtn,       DelOrdBtn,
                                        CloseSelBtn,  ClearPaidBtn,    ClearOrdUserBtn,
                                        InsConBtn,    PrintA4Btn,      D1Btn,
                                        PrintCardBtn, OrdPrint->ChooseBtn, RefreshBtn};
    // The two arrays are paired by index, so a new menu item needs its button at the same place in
    // the other array.
    for (std::size_t i = 0; i < std::size(items); ++i) {
        QAction* item = AddButtonItem(OrdsDBG, items[i].first, U(items[i].second), itemButtons[i]);
        if (itemButtons[i] == UpdOrdBtn && !courses && FWritable)
            item->setText(U("Открыть для просмотра"));
        if (itemButtons[i] == InsConBtn || itemButtons[i] == PrintA4Btn)
            AddGridSeparator(OrdsDBG);
    }

    // The first load happens inside the constructor. It looks for the card through the parent
    // widgets, so the page has to be created with its parent already given.
    InitRefreshOrd();
    FEnc->SetSql(QStringLiteral(
        "select ENC_NO, ENC_CNT_NO, ENC_NUMBER, ENC_DATE, ENC_FROM_DATE, ATT_DATE_STA, "
        "ATT_DATE_FIN, ATT_TRF_NO, ATT_PMT_NO from ENCLOSURES join ATTACHMENTS on (ATT_ENC_NO = "
        "ENC_NO) where (ATT_PER_NO = :PerNo) order by ENC_DATE desc"));
    FEnc->SetParam(QStringLiteral("PerNo"), FPerNo);
    try {
        FEnc->Open();
    } catch (const EDatabaseError&) {
        // A database without programmes shows none.
    }
    // Called directly as well as on model resets, so the button has the right state even if the
    // programmes could not be opened.
    EncRowChanged();
}

TPatCardCourses::~TPatCardCourses() = default;

QString TPatCardCourses::ProfileCode() const
{
    // The leading colons select the global variable; without them the name would mean this method
    // itself.
    return ::ProfileCode;
}

// A picked tariff or payment method stays remembered while its box is unticked, but goes into the
// filter as 0. The division option is read only for users whose list is limited by division.
TCoursesFilter TPatCardCourses::Filter() const
{
    TCoursesFilter f;
    f.PerNo = FPerNo;
    f.Finished = ByOrdFinCB->isChecked();
    f.Paid = ByOrdPaidCB->isChecked();
    f.TrfNo = ByOrdTrfCB->isChecked() ? FTrfNo : 0;
    f.PmtNo = ByPmtCB->isChecked() ? FPmtNo : 0;
    f.ShowHidden = CardShowsHidden(this);
    f.ByDivision = HasUserFunction(RightByDivision);
    if (f.ByDivision)
        f.DivNo = CardOptionInt("OPT_DIV_NO");
    return f;
}

// Reloads the list after a change of filters or data and then brings the row, totals, title and
// listeners up to date, in that order. Handlers that change courses end here instead of patching
// the grid.
void TPatCardCourses::InitRefreshOrd()
{
    // Taken before the statement is reopened, as the current row is lost with the old result.
    const double current = CurrentCourse();
    const TCoursesSql sql = BuildCoursesSql(Filter());
    ReopenStatement(*FList, sql.Text, sql.Params);
    // A course requested from elsewhere takes precedence over the former row. The request is good
    // for one refresh: it is zeroed whether or not the filters let that course appear, so a later
    // refresh does not jump back to it.
    if (CardStartOrderNo != 0) {
        FList->Locate(OrdNoF, CardStartOrderNo);
        CardStartOrderNo = 0;
    } else if (current != 0) {
        FList->Locate(OrdNoF, current);
    }
    // CoursesTotals walks the list but returns to the row just located, so the position survives.
    RefreshInvoiceTotals();
    QString caption = U("Счета / курсы лечения");
    if (TPatientForm* card = CardOf(parentWidget());
        card && !card->Edition().CoursesCaption.isEmpty())
        caption = card->Edition().CoursesCaption;
    if (Filter().ByDivision)
        caption += U(" по подразделению <") +
                   SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"),
                             {{QStringLiteral("No"), Filter().DivNo}}) +
                   QStringLiteral("> ");
    OrvsP->setTitle(caption + QStringLiteral(" - ") + QString::number(FList->RecordCount()));
    // Sent outright after the reload, so listeners learn the current course even if the grid
    // reports no change of row. An empty list is announced as 0.
    Q_EMIT CurrentCourseChanged(CurrentCourse());
}

// All six boxes are filled from one pass over the list as filtered, so the totals cover the rows
// shown and not all courses of the client.
void TPatCardCourses::RefreshInvoiceTotals()
{
    const TCoursesTotals t = CoursesTotals(*FList);
    FKoTotal = t.Mixed ? 0 : t.AllKo;
    OrdSumKoE->setText(t.Text(t.AllKo));
    OrzSumKoE->setText(t.Text(t.ClosedKo));
    OrnSumKoE->setText(t.Text(t.OpenKo));
    OrdSumE->setText(t.Text(t.All));
    OrzSumE->setText(t.Text(t.Closed));
    OrnSumE->setText(t.Text(t.Open));
}

double TPatCardCourses::PayMethodFilter() const
{
    return ByPmtCB->isChecked() ? FPmtNo : 0;
}

// Reads the current row of the query, which may be one of several selected rows. Callers treat 0
// as "no course" and stop.
double TPatCardCourses::CurrentCourse()
{
    if (!FList->Active() || FList->IsEmpty())
        return 0;
    return FList->FieldByName(OrdNoF).AsFloat();
}

// Without a selection the current course stands in, so commands on selected courses also work on a
// single one. The result is empty only when the list is closed or has no rows.
QList<double> TPatCardCourses::SelectedCourses()
{
    QList<double> keys;
    if (!FList->Active() || FList->IsEmpty())
        return keys;
    const QList<int> rows = SelectedRowsInOrder(OrdsDBG);
    if (rows.isEmpty()) {
        keys << CurrentCourse();
        return keys;
    }
    // Read in place: moving the list would move the grid's selection too.
    const int column = FList->FindFieldIndex(OrdNoF);
    for (int r : rows)
        keys << FList->Value(r, column).toDouble();
    return keys;
}

double TPatCardCourses::SelectedCoursesTotal()
{
    return SelectedCoursesSum(SelectedCourses());
}

QString TPatCardCourses::SelectedCoursesText()
{
    // Gives the text kept by the last OrdsCellClick and does not look at the selection again.
    return FSelText;
}

// Recomputes the sum and the list of numbers from the whole selection at each click, not by adding
// or subtracting the clicked row. With no courses both are reset, so values of an earlier
// selection do not linger.
void TPatCardCourses::OrdsCellClick()
{
    const QList<double> keys = SelectedCourses();
    if (keys.isEmpty()) {
        ShowMessage(U("Список для выполнения действия пуст"));
        FSelSum = 0;
        FSelText.clear();
    } else {
        FSelSum = SelectedCoursesSum(keys);
        QStringList texts;
        for (double k : keys)
            texts << KeyText(k);
        FSelText = texts.join(QStringLiteral(", "));
    }
    SumSelKoE->setText(QString::asprintf("%10.2f", FSelSum).trimmed());
}

// Tells whether the card itself was opened for writing. With say set, a refusal is explained to
// the user; the code that merely enables buttons passes false.
bool TPatCardCourses::Writable(bool say)
{
    if (FWritable)
        return true;
    if (say)
        ShowWarning(U("Ограничение доступа: карта клиента открыта только для чтения."));
    return false;
}

bool TPatCardCourses::CoursesWritable(bool say)
{
    // The card's state is checked first and returns at once, so the user sees one warning and not
    // two.
    if (!Writable(say))
        return false;
    if (!HasUserFunction(CardRight::CoursesReadOnly))
        return true;
    if (say)
        ShowWarning(CoursesReadOnlyText);
    return false;
}

// Opens the window of a new course with the given starting values and reloads the list. The
// caller's values are copied, so the client number can be filled in without changing them. True
// means that the window stored the course; its key goes to newKey when that is given.
bool TPatCardCourses::OpenNew(const TCardCourseHandOver& handOver, double* newKey)
{
    // Zeroed before the first check, so a caller that ignores the result still finds no stale key
    // after a refusal.
    if (newKey)
        *newKey = 0;
    if (!CoursesWritable() || !EnsureClientStored(this))
        return false;
    TCardCourseHandOver h = handOver;
    h.Set = true;
    h.PerNo = FPerNo;
    // A page made for a client not yet stored has number 0. EnsureClientStored has run by now, so
    // the card can supply the number, and the page keeps it for its later queries.
    if (h.PerNo == 0) {
        if (TPatientForm* card = CardOf(parentWidget()))
            h.PerNo = card->PerNo();
        FPerNo = h.PerNo;
    }
    CardCourseHandOver() = h;
    CardNewCourseNo() = 0;
    bool stored = false;
    // If the window throws, both shared slots must be emptied before the exception goes on;
    // otherwise the next course window would start with this client's values.
    try {
        stored = OpenRecordWindow(CourseFormByEdition(ProfileCode()), 0);
    } catch (...) {
        CardCourseHandOver() = TCardCourseHandOver();
        CardNewCourseNo() = 0;
        throw;
    }
    CardCourseHandOver() = TCardCourseHandOver();
    // The window's own key: the list may hide the new course, and the newest course of the
    // client may be another workstation's.
    const double key = stored ? std::exchange(CardNewCourseNo(), 0) : 0;
    CardNewCourseNo() = 0;
    if (newKey)
        *newKey = key;
    // InitRefreshOrd reads this on the next line and puts the list on the new course if the
    // filters show it.
    if (key != 0)
        CardStartOrderNo = key;
    InitRefreshOrd();
    return stored;
}

// Starts from the server's time and the doctor of the contact selected on the contacts page, if
// that page exists and has a row. By programme, the current programme adds its key, tariff and
// payment method, and without one the method stops before a window opens.
bool TPatCardCourses::OrdInsertItemClick(bool byProgramme)
{
    TCardCourseHandOver h;
    h.Start = ServerNow();
    if (TPatientForm* card = CardOf(parentWidget()); card && card->Contacts) {
        TQuery& vis = card->Contacts->TabVPQuery();
        if (vis.Active() && !vis.IsEmpty() && vis.HasField(QStringLiteral("VIS_DOC_NO")))
            h.DocNo = vis.FieldByName(QStringLiteral("VIS_DOC_NO")).AsFloat();
    }
    if (byProgramme) {
        if (!FEnc->Active() || FEnc->IsEmpty())
            return false;
        h.EncNo = FEnc->FieldByName(QStringLiteral("ENC_NO")).AsFloat();
        h.TrfNo = FEnc->FieldByName(QStringLiteral("ATT_TRF_NO")).AsFloat();
        h.PmtNo = FEnc->FieldByName(QStringLiteral("ATT_PMT_NO")).AsFloat();
    }
    double key = 0;
    if (!OpenNew(h, &key))
        return false;
    // Reached only after a store. A key of 0 is still possible here when the window left none, and
    // ChargeNewCourse ignores it.
    ChargeNewCourse(key);
    return true;
}

// Replaces the former callback. Passing an empty one switches the automatic charge off.
void SetNewCourseCharge(TNewCourseCharge charge)
{
    NewCourseCharge() = std::move(charge);
}

void TPatCardCourses::ChargeNewCourse(double ordNo)
{
    // Three conditions stop the charge without a question: no course key, the option not equal to
    // 1, or no callback.
    if (ordNo == 0 || CardOptionInt("OPT_KRE_AUTO_INS") != 1 || !NewCourseCharge())
        return;
    // The question depends on the second option. With OPT_KRE_AUTO_INS 1 and OPT_KRE_AUTO_ASK 0
    // the charge is made at once; with both at 1 the user is asked, and "no" leaves the course
    // without a charge.
    if (CardOptionInt("OPT_KRE_AUTO_ASK") != 0 &&
        !AskYesNo(U("Создать начисление по новому счету <") + KeyText(ordNo) + U("> ?")))
        return;
    NewCourseCharge()(this, ordNo);
}

// Takes doctor, start and room from the visit for the new course. After a store the card switches
// to the courses page, so the user sees the result although the command came from another page.
bool TPatCardCourses::NewCourseFromVisit(double visNo)
{
    TCardCourseHandOver h;
    if (visNo != 0) {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select VIS_DOC_NO, VIS_DATE_PS, VIS_DATE_FS, VIS_CAB_NO from "
                                "VISITS where VIS_NO = :No"));
        q.SetParam(QStringLiteral("No"), visNo);
        q.Open();
        if (!q.Eof()) {
            // Fields are read by position, so the order of columns in the statement above matters.
            h.DocNo = q.Fields(0).AsFloat();
            // VIS_DATE_PS is preferred, and VIS_DATE_FS is used only when it is null.
            h.Start = q.Fields(1).IsNull() ? q.Fields(2).AsDateTime() : q.Fields(1).AsDateTime();
            h.VisNo = visNo;
            h.CabNo = q.Fields(3).AsFloat();
        }
    }
    // VisNo is set only when the row was found, so this covers both a call with 0 and a visit that
    // no longer exists. The current user and the server's time are used then.
    if (h.VisNo == 0) {
        h.DocNo = MainState().UserPerNo;
        h.Start = ServerNow();
    }
    const bool stored = OpenNew(h);
    if (stored)
        if (TPatientForm* card = CardOf(parentWidget()))
            card->ShowPage(QStringLiteral("PerOrdTS"));
    return stored;
}

bool TPatCardCourses::CanEditInvoice()
{
    if (!FList->Active() || FList->IsEmpty()) {
        ShowWarning(U("Список счетов пуст."));
        return false;
    }
    // Only the course and its lead are filled in; CanEditOrgInvoice makes the decision from this
    // row.
    TInvoiceRow row;
    row.OrdNo = CurrentCourse();
    row.Doc1No = FList->FieldByName(QStringLiteral("ORD_DOC1_NO")).AsFloat();
    return CanEditOrgInvoice(&row);
}

bool TPatCardCourses::OrdUpdateItemClick()
{
    if (!CanEditInvoice())
        return false;
    // Key and type are read before the window opens, as they decide which window it is. The list
    // is reloaded even when nothing was stored.
    const double ordNo = CurrentCourse();
    const int type = FList->FieldByName(QStringLiteral("ORD_TYPE")).AsInteger();
    const bool stored = OpenRecordWindow(CourseFormByType(type, ProfileCode()), ordNo);
    InitRefreshOrd();
    return stored;
}

namespace {
// Copies what the deletion rules need out of the current row. A closed or empty list gives a
// default row, and the client number is left to the callers because the statement does not select
// it.
TInvoiceRow RowOf(TQuery& list)
{
    TInvoiceRow row;
    if (!list.Active() || list.IsEmpty())
        return row;
    row.OrdNo = list.FieldByName(QStringLiteral("ORD_NO")).AsFloat();
    row.Paid = !list.FieldByName(QStringLiteral("ORD_PAID")).IsNull();
    row.Doc1No = list.FieldByName(QStringLiteral("ORD_DOC1_NO")).AsFloat();
    row.TotalPrice = list.FieldByName(QStringLiteral("ORD_TOTAL_PRICE")).AsFloat();
    row.Start = list.FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    return row;
}
} // namespace

bool TPatCardCourses::CanDeleteInvoice()
{
    TInvoiceRow row = RowOf(*FList);
    row.PatNo = FPerNo;
    // The colons call the free function; the plain name would find this method and not the shared
    // rule.
    return ::CanDeleteInvoice(row, CardInvoiceTexts());
}

bool TPatCardCourses::OrdDeleteItemClick()
{
    TInvoiceRow row = RowOf(*FList);
    row.PatNo = FPerNo;
    // The callback answers whether the deletion is barred, hence the negation, and it shows the
    // reason itself.
    if (!DeleteInvoice(row, CardInvoiceTexts(), [this] { return !CoursesWritable(); }))
        return false;
    // The list stands on the prior row.
    const int at = FList->RecNo();
    FList->SetRecNo(qMax(1, at - 1));
    InitRefreshOrd();
    // The callback is optional. It runs after the reload, so it finds the list without the deleted
    // course.
    if (AfterCoursesChanged)
        AfterCoursesChanged();
    return true;
}

bool TPatCardCourses::OrdCloseSelItemClick()
{
    if (!CoursesWritable())
        return false;
    // The keys are collected before the question, so the courses closed are those selected when
    // the command was given.
    const QList<double> keys = SelectedCourses();
    if (keys.isEmpty()) {
        ShowMessage(U("Список для выполнения действия пуст"));
        return false;
    }
    if (!AskYesNo(U("Закрыть выделенные счета?")))
        return false;
    const bool closed = CloseCourses(keys);
    // Reloaded after a failure too, so the grid shows what the database really holds.
    InitRefreshOrd();
    return closed;
}

bool TPatCardCourses::ClearPaidItemClick()
{
    // Writable is used here and not CoursesWritable, since the right to unlock also applies to a
    // user who may only read courses. It is asked again because the method can be called without
    // the button.
    if (!Writable() || !HasUserFunction(RightUnlock))
        return false;
    const double no = CurrentCourse();
    if (no == 0)
        return false;
    if (!AskYesNo(U("Вы хотите разблокировать счет <") + KeyText(no) + QStringLiteral(">?")))
        return false;
    // A null ORD_PAID is what marks a course as open, so after the reload its sums move from the
    // closed to the open totals.
    ExecSqlText(QStringLiteral("update ORDERS set ORD_PAID = null where ORD_NO = :No"),
                {{QStringLiteral("No"), no}});
    ShowMessage(U("Счет <") + KeyText(no) + U("> разблокирован."));
    InitRefreshOrd();
    return true;
}

bool TPatCardCourses::ClearOrdUserBtnClick()
{
    if (!Writable())
        return false;
    const bool released = ReleaseInvoiceLock(CurrentCourse());
    InitRefreshOrd();
    return released;
}

void TPatCardCourses::PrintA4BtnClick()
{
    // A course key of 0 ends the method silently. The division of the course is passed along with
    // the client and course numbers.
    if (const double no = CurrentCourse()) {
        TemplateContext = TTemplateContext();
        TemplateContext.PerNo = FPerNo;
        TemplateContext.OrdNo = no;
        PrintOrderA4(FPerNo, no, FList->FieldByName(QStringLiteral("ORD_DIV_NO")).AsFloat());
    }
}

void TPatCardCourses::PrintA5BtnClick()
{
    if (const double no = CurrentCourse()) {
        TemplateContext = TTemplateContext();
        TemplateContext.PerNo = FPerNo;
        TemplateContext.OrdNo = no;
        PrintOrderA5(FPerNo, no, FList->FieldByName(QStringLiteral("ORD_DIV_NO")).AsFloat());
    }
}

// The form number, 1 to 3 from the buttons, picks the name DOGO1, DOGO2 or DOGO3, under which the
// header and footer for the course's division are looked up before printing.
void TPatCardCourses::PrintContractClick(int form)
{
    const double no = CurrentCourse();
    if (no == 0)
        return;
    TemplateContext = TTemplateContext();
    TemplateContext.PerNo = FPerNo;
    TemplateContext.OrdNo = no;
    QString header, footer;
    GetDivHeaderFooter(QStringLiteral("DOGO%1").arg(form), header, footer,
                       FList->FieldByName(QStringLiteral("ORD_DIV_NO")).AsFloat());
    PrintContract(UserTemplatesDir, header, footer);
}

void TPatCardCourses::PrintClientCardClick()
{
    // Needs no selected course, as the print is made for the client as a whole.
    PrintClientCard(&RequireMainDatabase(), FPerNo);
}

// Allows a course by programme only while the current programme is in force by the server's clock
// and the user may write courses. It has to run after each change of the current programme.
void TPatCardCourses::EncRowChanged()
{
    bool on = false;
    if (FEnc->Active() && !FEnc->IsEmpty())
        on = ProgrammeInForce(FEnc->FieldByName(QStringLiteral("ATT_DATE_STA")).AsDateTime(),
                              FEnc->FieldByName(QStringLiteral("ATT_DATE_FIN")).AsDateTime(),
                              ServerNow());
    InsOrd2Btn->setEnabled(on && CoursesWritable(false));
}

void TPatCardCourses::EncDblClick()
{
    if (FEnc->Active() && !FEnc->IsEmpty())
        OpenRecordWindow(RecordForm::Enclosure,
                         FEnc->FieldByName(QStringLiteral("ENC_NO")).AsFloat());
}

void TPatCardCourses::OrdTrfSelBtnClick()
{
    // Zero means that nothing was picked, and then the former tariff and the list stay as they
    // were.
    const double k = PickTariff(OrdTrfE);
    if (k == 0)
        return;
    FTrfNo = k;
    // Filter ignores the picked key while the box is unticked, so picking a tariff has to tick it
    // as well.
    ByOrdTrfCB->setChecked(true);
    InitRefreshOrd();
}

void TPatCardCourses::PmtSelBtnClick()
{
    // Works like the tariff choice: the key is remembered, the box ticked in code, and one refresh
    // made here.
    const double k = PickPayMethod(PmtE);
    if (k == 0)
        return;
    FPmtNo = k;
    ByPmtCB->setChecked(true);
    InitRefreshOrd();
}

void RegisterCoursesCardTab()
{
    // Registers a factory and not a page. The page, with its queries, comes into being when the
    // factory is called, and it belongs to the parent given then.
    RegisterClientCardTab(CardTab::Courses,
                          [](double perNo, bool writable, QWidget* parent) -> QWidget* {
                              return new TPatCardCourses(perNo, writable, parent);
                          });
}
