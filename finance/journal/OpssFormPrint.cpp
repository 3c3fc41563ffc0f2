// The journal window's export, print and book print, and its registration.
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

// Turns what the journal window shows into a template export, a totals line, a printed report or a
// printed chart, and registers the window's factory. The current tab steers nearly all of it: 0 is
// the detailed list, 1 the summary by persons, 2 the summary by days, 3 the chart. PrintBtnClick
// sends the chart straight to a printer and the other tabs through BuildPrint, which joins the
// tab's model with the lines of BuildFilterCaption and a totals line. For the detailed list that
// line comes from IncomeStatusTexts, which runs its own totals query with the current filter;
// PrintBookClick depends on the selected book instead of the tab.
QStringList TOpssForm::IncomeStatusTexts() const
{
    TOpsCurrencies cur{CurBox->currentData().toDouble(), PsaBaseCurrencyNo(), PsaUsdCurrencyNo};
    const TOpsSql sql =
        BuildOpsSql(RequireMainDatabase().Dialect(), Filter(), TOpsPage::Income, cur, FSort);
    const TListTotals t =
        ListTotals(&RequireMainDatabase(), sql.Sql, sql.Params, OpsTotalFields(TOpsPage::Income));
    // The two sums follow the order of the fields asked for above; value() gives 0 for a sum that
    // is not there, so an empty result still yields texts.
    return OpsStatusTexts(TOpsPage::Income, t.Sums.value(0), t.Sums.value(1));
}

// The file names and the grids are both indexed by the tab, so the two arrays must keep the tabs'
// order.
void TOpssForm::ExportExcel()
{
    static const char* const files[] = {"Статистика по оплате - детальный перечень.xls",
                                        "Статистика по оплате - сводка по персонам.xls",
                                        "Статистика по оплате - сводка по дням.xls"};
    const int page = Pages->currentIndex();
    // On the other tabs the first slot is only a filler and is not read, so IncomeGrid is asked
    // only when the detailed list is current.
    QTableView* grids[] = {page == 0 ? IncomeGrid() : OpsGrid, SvoGrid, SvdGrid};
    // The chart tab has no grid and no entry in the arrays; this check keeps the index within
    // them, and nothing is exported there.
    if (page < 3)
        ExportGridToTemplate(*grids[page], QString::fromUtf8(files[page]), 5);
}

// The detailed list's totals are queried anew, while both summaries use the sums already kept in
// the window's members, so those must be up to date before the call.
QString TOpssForm::ExportFooter() const
{
    const int page = Pages->currentIndex();
    if (page == 0)
        return QStringLiteral("ИТОГО: ") + IncomeStatusTexts().join(QStringLiteral("  "));
    if (page > 2)
        return {};
    // The first element is the amount charged, the second the amount paid, and the balance is
    // their difference: 1500 charged and 1200 paid give 300.00.
    const double* t = page == 1 ? FSvoSums : FSvdSums;
    return QStringLiteral("ИТОГО: Начислено: ") + Money(t[0]) + QStringLiteral(", Оплачено: ") +
           Money(t[1]) + QStringLiteral(", Сальдо: ") + Money(t[0] - t[1]);
}

// Gives one line for each filter in force and an empty list when there is none. BuildPrint sizes
// the title by the number of lines, so a line must not hold a break of its own.
QStringList TOpssForm::BuildFilterCaption() const
{
    QStringList lines;
    if (PeriodCB->isChecked())
        lines << QStringLiteral("За период с: ") + FromE->text() + QStringLiteral(" по: ") +
                     ToE->text();
    // A ticked box alone is not enough: the tree may have no current item, and its text is read
    // here.
    if (BookCB->isChecked() && BooksTree->currentItem())
        lines << QStringLiteral("По книге (статье) операций: ") + BooksTree->currentItem()->text(0);
    // The keyed filters in the order of the print's memo: organisation, specialists, client, then
    // the payment form, then the room.
    static const char* const captions[] = {
        "По клиенту: ",       "По организации: ",   "По специалисту 1: ", "По специалисту 2: ",
        "По специалисту 3: ", "По специалисту 4: ", "По помещению: "};
    // One index serves both the captions and FKeys, so their orders must match. A ticked box whose
    // key is still 0 gives no line.
    const auto keyLine = [&](size_t i) {
        if (FKeys[i].Box->isChecked() && FKeys[i].Key != 0)
            lines << QString::fromUtf8(captions[i]) + FKeys[i].Name->text();
    };
    // The captions start with the client, so index 0 is moved to the end here. Index 6, the room,
    // is left out because it follows the payment form further down.
    static constexpr size_t PrintOrder[] = {1, 2, 3, 4, 5, 0};
    for (size_t i : PrintOrder)
        keyLine(i);
    if (PmtCB->isChecked())
        lines << QStringLiteral("По форме оплаты: ") + PmtBox->currentText();
    keyLine(6);
    if (UnattachedCB->isChecked())
        lines << QStringLiteral("Не прикрепленные к подразделению");
    if (MoveCB->isChecked())
        lines << QStringLiteral("Отмеченные признаком %");
    const TNavigatorState& nav = NavigatorState();
    if (nav.ByDiv)
        lines << nav.CurDivName +
                     (nav.ByChild ? QStringLiteral(" - включая все нижестоящие") : QString());
    // The sum ranges are named for the summary by persons alone; on other tabs they are left out
    // even when their boxes are ticked.
    if (Pages->currentIndex() == 1) {
        if (KreSumCB->isChecked())
            lines << QStringLiteral("По сумме начислений от: ") + Money(KreLowE->value()) +
                         QStringLiteral(" до: ") + Money(KreHighE->value()) + u' ' +
                         SumCurBox->currentText();
        if (DebSumCB->isChecked())
            lines << QStringLiteral("По сумме оплаты от: ") + Money(DebLowE->value()) +
                         QStringLiteral(" до: ") + Money(DebHighE->value()) + u' ' +
                         SumCurBox->currentText();
    }
    return lines;
}

void TOpssForm::PrintBtnClick()
{
    // The chart has no rows to report on, so it goes through the print dialog. Cancelling prints
    // nothing, and the return keeps this tab from reaching BuildPrint either way.
    if (Pages->currentIndex() == 3) {
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() == QDialog::Accepted)
            PrintChart(Chart, printer, QPageLayout::Landscape);
        return;
    }
    BuildPrint().ShowPreview(this);
}

TReportDocument TOpssForm::BuildPrint()
{
    // Any tab past the summaries is treated as the summary by days, which keeps the choices below
    // to three cases.
    const int page = std::min(Pages->currentIndex(), 2);
    // Width is a relative weight and not a final size; the weights are scaled to the page further
    // down. Money selects the money format and right alignment.
    struct TCol
    {
        const char* Field;
        const char* Title;
        double Width;
        bool Money;
    };
    // The casts give the branches one common type, which the conditional operator needs. Model and
    // query must belong to the same tab, since column numbers found in the query are used on the
    // model.
    QAbstractItemModel* model = page == 0   ? static_cast<QAbstractItemModel*>(FOpsModel)
                                : page == 1 ? static_cast<QAbstractItemModel*>(FSvoModel)
                                            : static_cast<QAbstractItemModel*>(FSvdModel);
    TQuery& q = page == 0 ? *FOps : page == 1 ? *FSvo : *FSvd;
    // Both arrays are indexed by Group() and must keep its order: this one heads the first column,
    // the next completes the report's title.
    static const char* const groups[] = {"Специалисты 1", "Специалисты 2", "Специалисты 3",
                                         "Специалисты 4", "Клиенты"};
    static const char* const groupTitles[] = {"СПЕЦИАЛИСТАМ 1", "СПЕЦИАЛИСТАМ 2", "СПЕЦИАЛИСТАМ 3",
                                              "СПЕЦИАЛИСТАМ 4", "КЛИЕНТАМ"};
    QList<TCol> cols;
    QStringList title{QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ")};
    QString summary;
    if (page == 0) {
        title = {QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - ДЕТАЛЬНЫЙ ОТЧЕТ")};
        cols = {{"PSA_DATE", "Дата", 18, false},
                {"PSA_PAYT_NAME", "Назначение платежа", 34, false},
                {"CUR_DENOTE", "", 8, false},
                {"PSA_SUM_KRE", "Начислено", 16, true},
                {"PSA_SUM_DEB", "Оплачено", 16, true},
                {"CUR_DENOTE_1", "", 8, false},
                {"PER_FULL_NAME", "Клиент", 30, false},
                {"PSA_MED_NO", "Сп2", 10, false},
                {"PSA_DOC_NO", "Сп1", 10, false},
                {"ORG_NAME", "Организация", 24, false},
                {"PSA_TEXT", "Комментарий", 18, false},
                {"PSA_ORD_NO", "Счет", 10, false},
                {"PSA_NO", "Ном", 10, false}};
        // The income texts, whichever sub-page is shown.
        QStringList texts = IncomeStatusTexts();
        for (QString& s : texts)
            s += u' ' + CurBox->currentText();
        summary = QStringLiteral("Итого: ") + texts.join(QStringLiteral("  "));
    } else {
        title << QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО ") +
                     (page == 1 ? QString::fromUtf8(groupTitles[static_cast<int>(Group())])
                                : QStringLiteral("ДНЯМ"));
        cols = {{page == 1 ? "PER_FULL_NAME" : "PSA_DAY",
                 page == 1 ? groups[static_cast<int>(Group())] : "Дата", 70, false},
                {"SUMKRE", "Начислено, руб", 28, true},
                {"SUMDEB", "Оплачено, руб", 28, true},
                {"SUMKRE1", "Начислено, у.е.", 28, true},
                {"SUMDEB1", "Оплачено, у.е.", 28, true}};
        summary = (page == 1 ? SvoTotalsL : SvdTotalsL)->text();
        // The label's text carries markup that would be printed literally, so the tags are cut
        // out: "<b>100</b>" leaves "100".
        summary.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        summary = QStringLiteral("Итого: ") + summary;
    }
    TReport r;
    r.SetModel(model);
    const double w = r.Width();
    const QString enterprise = SelectStr(
        QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS where (PRE_NO = 100) and "
                       "(ORG_NO = PRE_OUR_ORG_NO)"));
    const QStringList filters = BuildFilterCaption();
    // The height must be known before the texts are placed: 8 for the enterprise line with its
    // gap, 6 for each further line and 4 to spare. Two title lines and three filters give 12 + 6 *
    // 5 = 42, of which 38 are used.
    auto& t = r.Title(12 + 6 * (title.size() + filters.size()));
    double y = 0;
    t.Text(QRectF(0, y, w, 6), enterprise);
    y += 8;
    for (const QString& line : title) {
        t.Text(QRectF(0, y, w, 6), line).Bold().Center();
        y += 6;
    }
    for (const QString& line : filters) {
        t.Text(QRectF(0, y, w, 6), line).Size(8);
        y += 6;
    }
    auto& head = r.ColumnHeader(6);
    auto& row = r.Detail(5);
    double x = 0;
    // Stretches or shrinks the weights to fill the page exactly. The summaries' weights add up to
    // 70 + 4 * 28 = 182, so a width of 91 gives a scale of 0.5 and a first column of 35.
    const double scale = w / [&] {
        double total = 0;
        for (const TCol& c : cols)
            total += c.Width;
        return total;
    }();
    for (const TCol& c : cols) {
        const int column = q.FindFieldIndex(QLatin1String(c.Field));
        const double cw = c.Width * scale;
        head.Cell(x, cw, QString::fromUtf8(c.Title)).Frame().Bold().Size(8).Center();
        // A field the query lacks still gets its heading, and x still moves on, so the columns
        // after it stay under their own headings.
        if (column >= 0) {
            auto& cell = row.Field(column, x, cw).Frame().Size(8);
            if (c.Money)
                cell.Money().Right();
        }
        x += cw;
    }
    r.Summary(8).Cell(0, w, summary).Bold().Wrap();
    return r.Build();
}

// Of the window's filter only WithHidden is passed on, so the period and the keyed filters do not
// narrow the book's print.
void TOpssForm::PrintBookClick()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return;
    }
    // Declared here so that it outlives the whole chain below, preview included.
    QStandardItemModel model;
    BookPrintReport(ReadBookPrint(book, Filter().WithHidden), model).Build().ShowPreview(this);
}

void RegisterJournalWindow()
{
    // The lambda captures nothing and makes a new window at each call, so registering creates no
    // window by itself.
    RegisterWindowFactory(OpssFormSlot, [](QWidget* owner) { return new TOpssForm(owner); });
}
