// The journal window's operations: the filter, the refresh of the pages, the operation commands,
// the key filters, the cards and the day shown.
#include "finance/journal/OpssForm.h"
#include "finance/journal/OpssFormParts.h"

#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"

#include "core/report/Report.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "finance/journal/OpsBookPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/shell/DivSel.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/Navigator.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/ListTotals.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "finance/PsaData.h"
#include "finance/PsaForm.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

using namespace OpssFormParts;

// Takes one snapshot of the window's filter controls. The SQL of all four pages is built from it,
// and PsaAddBtnClick takes the defaults of a new operation from it, so a new filter control has to
// be read here to have an effect on them.
TOpsFilter TOpssForm::Filter() const
{
    TOpsFilter f;
    f.ByPeriod = PeriodCB->isChecked();
    f.From = FromE->date();
    f.To = ToE->date();
    // The tick and the key are passed on separately: a ticked box whose key is still 0 becomes an
    // enabled filter without a number, not a search for number 0.
    const auto key = [](QCheckBox* cb, double no) {
        return TOpsKeyFilter{cb->isChecked(), no != 0 ? std::optional<double>(no) : std::nullopt};
    };
    // The entries are taken by position: 0 is the person, 1 the organisation, 2 to 5 the four
    // specialists and 6 the cabinet. FKeys must keep that order and have at least seven entries,
    // although KeyFilter finds them by column.
    const std::vector<TKeyFilter>& k = FKeys;
    f.Per = key(PerCB, k[0].Key);
    f.Org = key(OrgCB, k[1].Key);
    for (int i = 0; i < 4; ++i)
        f.Sp[i] = key(k[size_t(2 + i)].Box, k[size_t(2 + i)].Key);
    f.Cab = key(CabCB, k[6].Key);
    f.Pmt = {PmtCB->isChecked(), PmtBox->currentData().toDouble()};
    // The tick alone is not enough: without the SeeHidden right hidden operations stay out even if
    // the box is checked.
    f.WithHidden = BlackCB->isChecked() && HasUserFunction(PsaRight::SeeHidden);
    f.MovedOnly = MoveCB->isChecked();
    f.Unattached = UnattachedCB->isChecked();
    const double book = SelectedBook();
    // A ticked box with no book selected does not filter by book. The short-circuit below also
    // saves the BookHoldsMany call in that case.
    f.ByBook = BookCB->isChecked() && book > 0;
    f.BookNo = book;
    f.WithSubBooks = SubBooksCB->isChecked();
    f.ManyInBook = f.ByBook && BookHoldsMany(book, f.WithSubBooks);
    f.Div = MainDivFilter(QStringLiteral("PSA_DIV_NO"));
    return f;
}

TOpsPage TOpssForm::DetailPage() const
{
    // The tabs must stand in the order of the TOpsPage values. The same number also picks the
    // sub-page's query and grid in FOpsQueries and FOpsSubs.
    return TOpsPage(DetailTabs->currentIndex());
}

TOpsGroup TOpssForm::Group() const
{
    // checkedId is -1 when no button is checked; that falls back to group 0.
    return TOpsGroup(std::max(GroupRG->checkedId(), 0));
}

// Reuses an existing query object for a new statement. The text is set before the parameters
// because the names being bound belong to that text.
void TOpssForm::OpenInto(TQuery& q, const TOpsSql& sql)
{
    q.Close();
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

void TOpssForm::InitRefreshAll()
{
    // Clearing and filling the tree changes its current item several times. The flag keeps
    // InitRefreshPages idle meanwhile and must be off again before the call at the end, which
    // would otherwise return without reading anything.
    FRefreshing = true;
    BooksTree->clear();
    LoadBookLevel(nullptr);
    FRefreshing = false;
    InitRefreshPages();
}

void TOpssForm::InitRefreshPages()
{
    if (FRefreshing)
        return;
    // Every page is marked stale but only the one on screen is read now; the others wait until
    // their tab is opened.
    for (bool& s : FStale)
        s = true;
    PageChanged();
}

void TOpssForm::PageChanged()
{
    const int page = Pages->currentIndex();
    // The index is checked before it is used on FStale, as a tab control without pages reports -1.
    // Each refresh clears its own mark: after a filter change on page 0, opening page 2 reads it
    // once, and returning to page 0 reads nothing.
    if (page < 0 || page > 3 || !FStale[page])
        return;
    switch (page) {
    case 0:
        InitRefreshOps();
        break;
    case 1:
        InitRefreshSvo();
        break;
    case 2:
        InitRefreshSvd();
        break;
    default:
        InitRefreshChart();
        break;
    }
}

void TOpssForm::DetailPageChanged()
{
    const int i = std::clamp(DetailTabs->currentIndex(), 0, 2);
    // The operation current on the sub-page left stays current on the one shown.
    FCarryPsa = CurrentKey();
    // These pointers must change together, because the rest of the code works through them without
    // asking which sub-page is shown. The key above is saved first, since CurrentKey reads the
    // query that is being left.
    FOps = FOpsQueries[i].get();
    FOpsModel = FOpsSubs[i].Model;
    OpsGrid = FOpsSubs[i].Grid;
    OpsMemo = FOpsSubs[i].Memo;
    OpsTotalsL = FOpsSubs[i].Totals;
    OpsTotals2L = FOpsSubs[i].Totals2;
    // A sub-page is read each time it is shown, whatever FStale says, since the filters may have
    // changed while it was hidden.
    InitRefreshOps();
}

void TOpssForm::InitRefreshOps()
{
    FStale[0] = false;
    // The key is taken before OpenInto closes the query. A key carried over from another sub-page
    // wins, and exchange resets it to 0, so the next ordinary refresh stays on its own current
    // row.
    const double current = FCarryPsa != 0 ? std::exchange(FCarryPsa, 0) : CurrentKey();
    TOpsCurrencies cur;
    cur.UnifyCurNo = CurBox->currentData().toDouble();
    cur.BaseCurNo = PsaBaseCurrencyNo();
    const TOpsSql sql =
        BuildOpsSql(RequireMainDatabase().Dialect(), Filter(), DetailPage(), cur, FSort);
    OpenInto(*FOps, sql);
    if (current != 0)
        FOps->Locate(QStringLiteral("PSA_NO"), current);
    const TOpsPage page = DetailPage();
    const QString denote = CurBox->currentText();
    // On the Both page the income fields come first and the expense fields after them, so the sums
    // at 0 and 1 are income and those at 2 and 3 are expense. A single page has its own pair at 0
    // and 1.
    QStringList fields = OpsTotalFields(TOpsPage::Income);
    if (page == TOpsPage::Both)
        fields += OpsTotalFields(TOpsPage::Expense);
    else
        fields = OpsTotalFields(page);
    // The count and the sums are asked for with the same SQL and parameters as the list, so they
    // describe the same set of operations.
    const TListTotals t = ListTotals(&RequireMainDatabase(), sql.Sql, sql.Params, fields);
    OpsCountL->setText(QStringLiteral("Платежные операции - ") + QString::number(t.Rows));
    const auto line = [&](TOpsPage p, int first) {
        return OpsStatusTexts(p, t.Sums.value(first), t.Sums.value(first + 1))
                   .join(QStringLiteral("  ")) +
               u' ' + denote;
    };
    // Called directly because an empty result must also clear the memo and disable the delete
    // button.
    OpsRowChanged();
    OpsTotalsL->setText(line(page == TOpsPage::Both ? TOpsPage::Income : page, 0));
    OpsTotals2L->setVisible(page == TOpsPage::Both);
    if (page == TOpsPage::Both)
        OpsTotals2L->setText(line(TOpsPage::Expense, 2));
    ArrangeDetailColumns(page);
}

void TOpssForm::ArrangeDetailColumns(TOpsPage page)
{
    static const QStringList incomeOnly = {"PSA_SUM_KRE",  "CUR_DENOTE", "PSA_SUM_DEB",
                                           "CUR_DENOTE_1", "KRE_CALC",   "DEB_CALC"};
    static const QStringList expenseOnly = {"PSA_SUR_KRE", "PSA_SUR_DEB", "KRE_CALR", "DEB_CALR"};
    QStringList shown;
    // Starts from the full column list and drops what belongs to the other kind of page: Income
    // loses the expense-only columns, Expense the income-only ones, and Both keeps them all.
    for (const auto& column : DetailColumns) {
        const QString n = QLatin1String(column.first);
        if (!(page == TOpsPage::Income && expenseOnly.contains(n)) &&
            !(page == TOpsPage::Expense && incomeOnly.contains(n)))
            shown << n;
    }
    // The grid is found by page and not through OpsGrid, because IncomeGrid arranges the income
    // columns while another sub-page is on screen.
    const int i = static_cast<int>(page);
    ArrangeGridColumns(FOpsSubs[i].Grid, *FOpsQueries[i], shown, 0);
}

// Hands out the income grid whichever sub-page is shown. On the income page the list is used as it
// stands; otherwise its query is opened here, while FOps and OpsGrid keep pointing to the visible
// sub-page.
QTableView* TOpssForm::IncomeGrid()
{
    const int income = static_cast<int>(TOpsPage::Income);
    // Another sub-page shown: the income list is read for the filters as they stand.
    if (DetailPage() != TOpsPage::Income) {
        TOpsCurrencies cur;
        cur.UnifyCurNo = CurBox->currentData().toDouble();
        cur.BaseCurNo = PsaBaseCurrencyNo();
        OpenInto(*FOpsQueries[income], BuildOpsSql(RequireMainDatabase().Dialect(), Filter(),
                                                   TOpsPage::Income, cur, FSort));
        ArrangeDetailColumns(TOpsPage::Income);
    }
    return FOpsSubs[income].Grid;
}

void TOpssForm::InitRefreshSvo()
{
    FStale[1] = false;
    const TOpsSql sql = BuildSvoSql(RequireMainDatabase().Dialect(), Filter(), Group());
    // The limits on the sums are not part of the SQL. They become a filter text set on the query
    // itself, and an empty text switches the filtering off.
    TOpsSumFilter s;
    s.ByKre = KreSumCB->isChecked();
    s.ByDeb = DebSumCB->isChecked();
    s.KreLow = KreLowE->value();
    s.KreHigh = KreHighE->value();
    s.DebLow = DebLowE->value();
    s.DebHigh = DebHighE->value();
    s.CurNo = SumCurBox->currentData().toDouble();
    const QString text = OpsSumFilterText(s, PsaCalcCurrencyNo());
    // The filter is replaced while the query is closed, before OpenInto runs the new statement, so
    // a filter from the previous refresh does not meet the new rows.
    FSvo->Close();
    FSvo->SetFilter(text);
    FSvo->SetFiltered(!text.isEmpty());
    OpenInto(*FSvo, sql);
    // The titles are indexed by the group number and must follow the order of the TOpsGroup
    // values.
    static const char* const firsts[] = {"Специалисты 1", "Специалисты 2", "Специалисты 3",
                                         "Специалисты 4", "Клиенты"};
    FSvoModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"),
                              QString::fromUtf8(firsts[static_cast<int>(Group())]));
    const QList<double> t = SumFields(*FSvo, {QStringLiteral("SUMKRE"), QStringLiteral("SUMDEB"),
                                              QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB1"),
                                              QStringLiteral("SALARY"), QStringLiteral("SALARY1")});
    // The balance is accrued minus paid, in both units: 1000 accrued and 1200 paid give -200 and a
    // red text. Zero counts as green. The colour follows the rouble balance alone.
    const double saldo = t[0] - t[1], saldo1 = t[2] - t[3];
    FSvoSums[0] = t[0];
    FSvoSums[1] = t[1];
    // The values alternate between roubles and units, so t[2] follows t[0] and t[3] follows t[1].
    // They go into a single arg call, which fills all nine places in one pass.
    SvoTotalsL->setText(QStringLiteral("Начислено: %1 р. (%2 у.е.)   Оплачено: %3 р. (%4 у.е.)   "
                                       "<span style='color:%5'>Сальдо: %6 р. (%7 у.е.)</span>   "
                                       "Зарплата: %8 р. (%9 у.е.)")
                            .arg(Money(t[0]), Money(t[2]), Money(t[1]), Money(t[3]),
                                 saldo >= 0 ? QStringLiteral("green") : QStringLiteral("red"),
                                 Money(saldo), Money(saldo1), Money(t[4]), Money(t[5])));
    SvoGrid->setColumnHidden(0, true);
}

// The summary by day uses the common filter only; neither the grouping nor the limits on the sums
// of the other summary take part.
void TOpssForm::InitRefreshSvd()
{
    FStale[2] = false;
    OpenInto(*FSvd, BuildSvdSql(RequireMainDatabase().Dialect(), Filter()));
    const QList<double> t = SumFields(*FSvd, {QStringLiteral("SUMKRE"), QStringLiteral("SUMDEB"),
                                              QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB1"),
                                              QStringLiteral("DIFF1")});
    // The balance is accrued minus paid, while the label of the last figure names the reverse
    // order, so the two are not expected to have the same sign. That figure is the sum of DIFF1
    // and is not worked out here.
    const double saldo = t[0] - t[1];
    FSvdSums[0] = t[0];
    FSvdSums[1] = t[1];
    SvdTotalsL->setText(QStringLiteral("Начислено: %1 р. (%2 у.е.)   Оплачено: %3 р. (%4 у.е.)   "
                                       "<span style='color:%5'>Сальдо: %6 р.</span>   "
                                       "Опл. - Нач.: %7 у.е.")
                            .arg(Money(t[0]), Money(t[2]), Money(t[1]), Money(t[3]),
                                 saldo >= 0 ? QStringLiteral("green") : QStringLiteral("red"),
                                 Money(saldo), Money(t[4])));
}

void TOpssForm::InitRefreshChart()
{
    FStale[3] = false;
    // The chart reads the same summary as the day page but through a query of its own, so the rows
    // and position of FSvd are left alone.
    TQuery q(&RequireMainDatabase());
    q.SetPaging(OpsSummaryPageRows, OpsSummaryPageRows, OpsSummaryPageRows);
    OpenInto(q, BuildSvdSql(RequireMainDatabase().Dialect(), Filter()));
    // The rouble sums, as the title says.
    auto* kre = new QBarSet(QStringLiteral("Доход (начислено), руб."));
    auto* deb = new QBarSet(QStringLiteral("Доход (оплачено), руб."));
    kre->setColor(Qt::red);
    deb->setColor(Qt::green);
    QStringList days;
    // Each row adds one label and one value to both sets. The three must stay equal in length,
    // because bars and categories are matched by position.
    for (; !q.Eof(); q.Next()) {
        days << q.FieldByName(QStringLiteral("PSA_DAY")).AsDate().toString(QStringLiteral("dd.MM"));
        *kre << q.FieldByName(QStringLiteral("SUMKRE")).AsFloat();
        *deb << q.FieldByName(QStringLiteral("SUMDEB")).AsFloat();
    }
    auto* series = new QBarSeries;
    series->append(kre);
    series->append(deb);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("Доход по дням, руб"));
    // The default axes are built from the series, so the series has to be in the chart first. The
    // vertical axis is kept; the horizontal one gives way to the axis with the days.
    chart->createDefaultAxes();
    if (auto axes = chart->axes(Qt::Horizontal); !axes.isEmpty())
        chart->removeAxis(axes.first());
    auto* dayAxis = new QBarCategoryAxis;
    dayAxis->append(days);
    // An axis must belong to the chart before a series can be attached to it.
    chart->addAxis(dayAxis, Qt::AlignBottom);
    series->attachAxis(dayAxis);
    chart->setTheme(Chart3DCB->isChecked() ? QChart::ChartThemeBlueCerulean
                                           : QChart::ChartThemeLight);
    // Applying a theme overwrites the colours of the series, so they are set again after it.
    kre->setColor(Qt::red);
    deb->setColor(Qt::green);
    // The view takes over the new chart and gives up the old one to the caller, who has to delete
    // it. The pointer must be fetched before setChart replaces it.
    QChart* old = Chart->chart();
    Chart->setChart(chart);
    delete old;
}

// The key of the current row on the visible sub-page, or 0 when the list is closed or empty.
// Callers treat 0 as "no operation".
double TOpssForm::CurrentKey() const
{
    if (!FOps->Active() || FOps->IsEmpty())
        return 0;
    return FOps->FieldByName(QStringLiteral("PSA_NO")).AsFloat();
}

QList<double> TOpssForm::SelectedKeys() const
{
    QList<double> keys;
    // The field's index serves as the model column, so the model has to keep the order of the
    // query's fields. Reading through the model leaves the current row of FOps where it is.
    const int col = FOps->FindFieldIndex(QStringLiteral("PSA_NO"));
    // The key is read back from the displayed text, so PSA_NO must be shown as a plain number; a
    // text that does not parse would give key 0.
    for (int row : SelectedRowsInOrder(OpsGrid))
        keys << OpsGrid->model()->index(row, col).data(Qt::DisplayRole).toString().toDouble();
    return keys;
}

bool TOpssForm::PsaAddBtnClick()
{
    if (HasUserFunction(RightReadOnly))
        return false;
    // The snapshot is taken before the editor opens and is used again after it, so the operation
    // is filed in the book that was selected when the command began.
    const TOpsFilter f = Filter();
    // These defaults are a shared object. Each field set here is written even when its filter is
    // off, with 0, so that nothing remains from an earlier call.
    TPaymentDefaults& d = PaymentDefaults();
    const auto value = [](const TOpsKeyFilter& k) { return k.Applies() ? *k.No : 0.0; };
    d.PerNo = value(f.Per);
    d.OrgNo = value(f.Org);
    d.DocNo = value(f.Sp[0]);
    d.MedNo = value(f.Sp[1]);
    d.Me3No = value(f.Sp[2]);
    d.Me4No = value(f.Sp[3]);
    d.PmtNo = value(f.Pmt);
    d.OrdNo = 0;
    // The new operation is filed by its own key: a list filtered by a book cannot show it yet.
    double key = 0;
    if (!RunPaymentEditor(0, FOps, TPsaMode::Client, 0, &key))
        return false;
    // Filing comes before the refresh: with the book filter on, the list would otherwise be read
    // without the new operation.
    if (f.ByBook && key > 0)
        FileOperation(f.BookNo, key);
    InitRefreshOps();
    // InitRefreshOps returns to the row that was current before, so the new operation is located
    // once more.
    FOps->Locate(QStringLiteral("PSA_NO"), key);
    return true;
}

bool TOpssForm::PsaUpdBtnClick()
{
    const double key = CurrentKey();
    if (key <= 0 || !CanEditPayment(key))
        return false;
    if (!RunPaymentEditor(key, FOps))
        return false;
    InitRefreshOps();
    return true;
}

bool TOpssForm::PsaDelBtnClick()
{
    const double key = CurrentKey();
    if (key <= 0 || !DeletePaymentOperation(key))
        return false;
    // A deletion changes the summaries and the chart as well, so all pages are marked stale and
    // not just the list.
    InitRefreshPages();
    return true;
}

bool TOpssForm::SetCheckMark(int value)
{
    // Setting and clearing the mark are separate rights: any value other than 0 needs RightVerify,
    // and 0 needs RightUnverify.
    if (!HasUserFunction(value ? RightVerify : RightUnverify))
        return false;
    // The focus may lie on the grid or on a widget inside it; both count as working in the
    // detailed list. With the focus elsewhere a selection left in the grid is not acted on.
    if (!OpsGrid->hasFocus() && !OpsGrid->isAncestorOf(QApplication::focusWidget())) {
        ShowWarning(QStringLiteral("Выделите платежные операции в детальном перечне."));
        return false;
    }
    if (!HasSelectedRows(OpsGrid))
        return false;
    SetCheckMarks(SelectedKeys(), value);
    InitRefreshOps();
    return true;
}

bool TOpssForm::SetMoveMark(int value)
{
    if (!HasUserFunction(value ? RightSetMove : RightClearMove))
        return false;
    if (!OpsGrid->hasFocus() && !OpsGrid->isAncestorOf(QApplication::focusWidget())) {
        ShowWarning(QStringLiteral("Выделите платежные операции в детальном перечне."));
        return false;
    }
    if (!HasSelectedRows(OpsGrid))
        return false;
    // Clearing reaches further than setting, as the question tells the user: it also affects the
    // other operations tied to the same bills. The right above is chosen by non-zero and the text
    // by exactly 1, so callers should pass 0 or 1.
    const QString question =
        value == 1 ? QStringLiteral("Признак переноса будет установлен у выделенных платежных "
                                    "операций и у всех связанных с ними счетов. Продолжить?")
                   : QStringLiteral("Признак переноса будет снят не только у выделенных платежных "
                                    "операций, но также у всех связанных с ними счетов и у ВСЕХ "
                                    "платежных операций, связанных с этими счетами. Продолжить?");
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return false;
    SetMoveMarks(SelectedKeys(), value);
    InitRefreshOps();
    return true;
}

void TOpssForm::CopyOperation()
{
    FCopiedPsa = CurrentKey();
}

bool TOpssForm::CutOperation()
{
    // The operation is remembered before any check, so it can be pasted elsewhere even if no book
    // is selected or the user declines to take it out of this one.
    FCopiedPsa = CurrentKey();
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return false;
    }
    const QString name = BooksTree->currentItem()->text(0);
    if (Dialogs().Question(QStringLiteral("Исключить выделенную запись из книги <") + name +
                               QStringLiteral("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    const bool removed = UnfileOperation(book, FCopiedPsa);
    InitRefreshOps();
    return removed;
}

bool TOpssForm::PasteOperation()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return false;
    }
    // FCopiedPsa is 0 when the copy was made on an empty list. It is not cleared after a paste, so
    // one operation can be filed in several books.
    if (FCopiedPsa <= 0)
        return false;
    if (FileOperation(book, FCopiedPsa) == TFileResult::Duplicate) {
        ShowWarning(QStringLiteral("Выбранная платежная операция  <") +
                    QString::number(FCopiedPsa, 'f', 0) +
                    QStringLiteral("> уже присутствует в книге (группе) <") +
                    BooksTree->currentItem()->text(0) + u'>');
        return false;
    }
    InitRefreshOps();
    return true;
}

// Returns a pointer into FKeys, valid only while that vector is not resized, or null for a column
// without a filter.
TOpssForm::TKeyFilter* TOpssForm::KeyFilter(const QString& column)
{
    for (TKeyFilter& k : FKeys)
        if (k.Column == column)
            return &k;
    return nullptr;
}

void TOpssForm::ApplyKeyFilter(TKeyFilter& k, double key, const QString& name)
{
    // The key must be in place before the box is ticked, because the tick is what starts the
    // refresh then. A box already ticked sends no signal when it is checked again, so that case
    // calls the refresh itself.
    k.Key = key;
    k.Name->setText(name);
    if (k.Box->isChecked())
        InitRefreshPages();
    else
        k.Box->setChecked(true);
}

void TOpssForm::FilterFromRow(const QString& column)
{
    TKeyFilter* k = KeyFilter(column);
    // The cabinet filter cannot be taken from a row; it is set through PickFilter only.
    if (!k || column == QLatin1String("PSA_CAB_NO") || !k->Box->isEnabled() || !FOps->Active() ||
        FOps->IsEmpty())
        return;
    const double key = FOps->FieldByName(column).AsFloat();
    QString name;
    // The list carries the names of the person and the organisation, but a specialist's name has
    // to be looked up by key.
    if (column == QLatin1String("PSA_PER_NO"))
        name = FOps->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    else if (column == QLatin1String("PSA_ORG_NO"))
        name = FOps->FieldByName(QStringLiteral("ORG_NAME")).AsString();
    else
        name = SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"),
                         {{QStringLiteral("N"), key}});
    ApplyKeyFilter(*k, key, name);
}

void TOpssForm::PickFilter(const QString& column)
{
    TKeyFilter* k = KeyFilter(column);
    if (!k || !k->Box->isEnabled())
        return;
    if (column == QLatin1String("PSA_CAB_NO")) {
        const double key = PickCabinet(k->Name, nullptr);
        // No cabinet chosen leaves the key and the tick as they were.
        if (key == 0)
            return;
        k->Key = key;
        if (k->Box->isChecked())
            InitRefreshPages();
        else
            k->Box->setChecked(true);
        return;
    }
    // The shared filter pickers tick the box themselves; the lists are refreshed once, after the
    // key is known.
    const bool before = k->Box->isChecked();
    // The text is both input and output: the picker starts from the present key and leaves the
    // chosen one in it.
    QString text = QString::number(k->Key, 'f', 0);
    {
        const QSignalBlocker block(k->Box);
        if (column == QLatin1String("PSA_PER_NO"))
            PickPatFilter(text, k->Name, k->Box);
        else if (column == QLatin1String("PSA_ORG_NO"))
            PickOrgFilter(text, k->Name, k->Box);
        else
            PickDocFilter(text, k->Name, k->Box);
    }
    const double key = text.toDouble();
    // With the box ticked and key 5, choosing 8 refreshes the lists, while choosing 5 again does
    // not. The state before the picker has to be compared by hand because the box's signals were
    // blocked.
    const bool changed = key != k->Key || k->Box->isChecked() != before;
    k->Key = key;
    if (changed && k->Box->isChecked())
        InitRefreshPages();
}

bool TOpssForm::PatCardClick()
{
    const bool persons = Pages->currentIndex() == 1;
    double per = 0, psa = 0;
    // In the summary only the grouping by client gives rows that are patients; under the
    // specialist groupings per stays 0 and the command ends. psa is left at 0 there, so the card
    // is not told to open on a payment.
    if (persons && Group() == TOpsGroup::Client && FSvo->Active() && !FSvo->IsEmpty())
        per = FSvo->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    else if (Pages->currentIndex() == 0 && FOps->Active() && !FOps->IsEmpty()) {
        per = FOps->FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat();
        psa = FOps->FieldByName(QStringLiteral("PSA_NO")).AsFloat();
    }
    if (per <= 0 || !HasRecordOpener(RecordForm::Patient))
        return false;
    // The card shows its payments page on this operation.
    if (psa != 0) {
        CardStartPage = QStringLiteral("PerPsaTS");
        CardStartPaymentNo = psa;
    }
    bool stored = false;
    try {
        stored = OpenRecordWindow(RecordForm::Patient, per);
    } catch (...) {
        // The start page and payment are shared variables. They are cleared on failure as well as
        // on success, or the next card opened from anywhere would start on this operation.
        CardStartPage.clear();
        CardStartPaymentNo = 0;
        throw;
    }
    CardStartPage.clear();
    CardStartPaymentNo = 0;
    // The refresh depends on the LiveCB box alone, not on whether the card was stored.
    if (LiveCB->isChecked())
        persons ? InitRefreshSvo() : InitRefreshOps();
    return stored;
}

bool TOpssForm::OrgCardClick()
{
    if (Pages->currentIndex() != 0 || !FOps->Active() || FOps->IsEmpty())
        return false;
    const double org = FOps->FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat();
    if (org <= 0 || !UdiDM())
        return false;
    const bool stored = RunOrgCard(UdiDM()->Query(QStringLiteral("UdiOrgQuery")), nullptr, org);
    if (LiveCB->isChecked())
        InitRefreshOps();
    return stored;
}

void TOpssForm::OpsRowChanged()
{
    const bool any = FOps->Active() && !FOps->IsEmpty();
    OpsMemo->setPlainText(any ? FOps->FieldByName(QStringLiteral("PSA_PAYT_NAME")).AsString()
                              : QString());
    // A verified operation is not deleted.
    PsaDelBtn->setEnabled(!HasUserFunction(RightReadOnly) && any &&
                          FOps->FieldByName(QStringLiteral("PSA_CHECK")).AsInteger() != 1);
}

bool TOpssForm::PickViewDay()
{
    // An invalid date in the period's start falls back to today.
    PickDateForm()->SetDate(FromE->date().isValid() ? FromE->date() : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    ShowOneDay(PickDateForm()->GetDate());
    return true;
}

void TOpssForm::ShiftDay(int days)
{
    // Counting goes from the start of the period, and the result is a single day: with 1 to 10
    // March set, a shift by 1 shows 2 March only.
    const QDate start = FromE->date().isValid() ? FromE->date() : QDate::currentDate();
    ShowOneDay(start.addDays(days));
}

void TOpssForm::ShowOneDay(const QDate& day)
{
    // Three controls change here, and each could start a refresh of its own. The flag holds them
    // back, so the lists are read once, with both dates and the tick in place.
    FRefreshing = true;
    FromE->setDate(day);
    ToE->setDate(day);
    PeriodCB->setChecked(true);
    FRefreshing = false;
    InitRefreshPages();
}
