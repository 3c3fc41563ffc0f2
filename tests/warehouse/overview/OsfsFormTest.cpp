// The stock overview as a window on both engines: lazy refresh by tab, the storekeeper's day
// (a store's turnover from an inventory, a material under its minimum, a lot about to expire, a
// receipt copied into a requisition, a mistaken document deleted), exports and prints.
#include "warehouse/overview/OsfsForm.h"
#include "../StockFixture.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "TestUi.h"
#include "core/PdfText.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Messages.h"
#include "core/report/ReportUnits.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "warehouse/lots/WsfEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>

namespace {

class TOsfsWindow : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"DIVINDEX", "PREFERENCES"}));
        Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (11, 11), (12, 12)");
        const QDate today = QDate::currentDate();
        Start = today.addDays(-30);
        Syringe = AddStuff(QStringLiteral("Шприц"));
        Gauze = AddStuff(QStringLiteral("Марля"));
        Exec("update STUFF set STUFF_MIN_DIV = 50 where STUFF_NO = :S", Key("S", Syringe));
        Receipt = AddDoc("INP", Start.addDays(2), 0, 11);
        Issue = AddDoc("GIV", Start.addDays(5), 11, 0);
        Lot = AddLot(Syringe, 11, 5, 120, 100, today.addDays(2));
        AddLine(Syringe, Lot, 100, QVariant(), QVariant(), 11, 0, Receipt, 120, Start.addDays(2));
        AddLine(Syringe, Lot, QVariant(), 60, QVariant(), 11, 31, Issue, 120, Start.addDays(5));
        AddLine(Gauze, 0, 10, QVariant(), QVariant(), 11, 0, Receipt, 120, Start.addDays(2));
        BreaksInvariant(TInvariant::Totals, "the documents' stored sum is a fixed 100, whatever "
                                            "their lines: only the overview is under test");
        // The inventory of the store before the period: 20 syringes.
        ExecSqlText(QStringLiteral("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_STF_NO, WSF_DATE, "
                                   "WSF_DEBGIV, WSF_GIVKRE, WSF_PMT_NO) values (901, 11, :S, :D, "
                                   "20, 0, 120)"),
                    {{"S", Syringe}, {"D", Start.addDays(-1)}});
        NavigatorState() = TNavigatorState();
        NavigatorState().ByDiv = true;
        NavigatorState().ByChild = false;
        NavigatorState().CurDivNo = 11;
        NavigatorState().CurDivName = QStringLiteral("Основной склад");
        Form = std::make_unique<TOsfsForm>();
        Form->DateSE->setText(Start.toString("dd.MM.yyyy"));
        Form->DateFE->setText(today.toString("dd.MM.yyyy"));
        Form->InitRefreshAll();
    }
    void TearDown() override
    {
        Form.reset();
        NavigatorState() = TNavigatorState();
        TStockTest::TearDown();
    }

    qint64 AddDoc(const char* type, const QDate& date, qint64 fr, qint64 to)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE, OSB_NUMBER, "
                                   "OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_PMT_NO, OSB_SUM) values "
                                   "(:No, :Type, :Date, 'N', :Fr, :To, 120, 100)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Type"), QLatin1String(type)},
                     {QStringLiteral("Date"), date},
                     {QStringLiteral("Fr"), fr == 0 ? QVariant() : QVariant(fr)},
                     {QStringLiteral("To"), to == 0 ? QVariant() : QVariant(to)}});
        return no;
    }
    QVariant Cell(TOsfsForm::TTab tab, int row, const char* field)
    {
        QTableView* grid = Form->Grid(tab);
        auto* model = static_cast<TQueryModel*>(grid->model());
        return model->Query()->Value(row, model->Query()->FindFieldIndex(QLatin1String(field)));
    }
    int RowOf(TOsfsForm::TTab tab, const char* field, qint64 key)
    {
        auto* model = static_cast<TQueryModel*>(Form->Grid(tab)->model());
        const int n = model->Query()->RecordCount();
        for (int r = 0; r < n; ++r)
            if (qint64(Cell(tab, r, field).toDouble()) == key)
                return r;
        return -1;
    }

    QDate Start;
    qint64 Syringe = 0, Gauze = 0, Receipt = 0, Issue = 0, Lot = 0;
    std::unique_ptr<TOsfsForm> Form;
};

TEST_P(TOsfsWindow, TabsRefreshLazilyAndTheStorekeepersDay)
{
    // Only the documents tab was read; the others wait until shown.
    EXPECT_FALSE(Form->Stale(TOsfsForm::OsbTab));
    EXPECT_TRUE(Form->Stale(TOsfsForm::SvoTab));
    EXPECT_EQ(Form->OsbList().RecordCount(), 2);

    // The turnover sheet of the store with the opening from the inventory.
    Form->UseInvCB->setChecked(true);
    Form->ControlSumCB->setChecked(true);
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    EXPECT_FALSE(Form->Stale(TOsfsForm::SvoTab));
    EXPECT_TRUE(Form->Stale(TOsfsForm::OsfTab));
    const int syringe = RowOf(TOsfsForm::SvoTab, "STUFF_NO", Syringe);
    ASSERT_GE(syringe, 0);
    EXPECT_EQ(Cell(TOsfsForm::SvoTab, syringe, "FLAG_INV").toString(), "+");
    EXPECT_DOUBLE_EQ(Cell(TOsfsForm::SvoTab, syringe, "DIF_DEBGIV").toDouble(), 60);
    // 60 in the store, the minimum 50: not marked; a minimum of 60 marks it red.
    EXPECT_FALSE(Form->SvoRowMarked(syringe));
    Exec("update STUFF set STUFF_MIN_DIV = 60 where STUFF_NO = :S", Key("S", Syringe));
    Form->InitRefreshAll();
    EXPECT_TRUE(Form->SvoRowMarked(RowOf(TOsfsForm::SvoTab, "STUFF_NO", Syringe)));
    const QModelIndex idx = Form->Grid(TOsfsForm::SvoTab)->model()->index(syringe, 0);
    EXPECT_EQ(idx.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    // "Вид 2" with the division alone: the store columns, no consumption.
    auto* svo = static_cast<TQueryModel*>(Form->Grid(TOsfsForm::SvoTab)->model())->Query();
    EXPECT_FALSE(Form->Grid(TOsfsForm::SvoTab)->isColumnHidden(svo->FindFieldIndex("WSF_DEBGIV")));
    EXPECT_TRUE(Form->Grid(TOsfsForm::SvoTab)->isColumnHidden(svo->FindFieldIndex("SUM_KRE")));

    // The stock by lots and the lot expiring in two days.
    Form->SetCurrentTab(TOsfsForm::SclTab);
    EXPECT_EQ(RowOf(TOsfsForm::SclTab, "PAR_NO", Lot), 0);
    EXPECT_DOUBLE_EQ(Cell(TOsfsForm::SclTab, 0, "SUMDEBGIV2").toDouble(), 40);
    Form->SetCurrentTab(TOsfsForm::ParTab);
    const int lotRow = RowOf(TOsfsForm::ParTab, "PAR_NO", Lot);
    ASSERT_GE(lotRow, 0);
    auto* par = static_cast<TQueryModel*>(Form->Grid(TOsfsForm::ParTab)->model());
    EXPECT_TRUE(par->index(lotRow, par->Query()->FindFieldIndex("PAR_DATE_EX"))
                    .data(Qt::BackgroundRole)
                    .isValid());

    // Movements with the material taken from the lot's row: the totals add its quantities.
    ASSERT_TRUE(Form->ParList().Locate("PAR_NO", double(Lot)));
    EXPECT_TRUE(Form->TakeFromList(TOsfsForm::TTakeKind::Stf));
    EXPECT_TRUE(Form->ByStfCB->isChecked());
    EXPECT_EQ(Form->StfE->text(), QStringLiteral("Шприц"));
    EXPECT_FALSE(Form->TakeFromList(TOsfsForm::TTakeKind::Pat)); // no client on this tab
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    EXPECT_EQ(Form->OsfList().RecordCount(), 2);
    EXPECT_DOUBLE_EQ(Form->MovementTotals().Deb, 100);
    EXPECT_DOUBLE_EQ(Form->MovementTotals().Giv, 60);
}

TEST_P(TOsfsWindow, CopyingAndDeletingDocuments)
{
    Form->SetCurrentTab(TOsfsForm::OsbTab);
    TQuery& list = Form->OsbList();
    // The receipt is current: copying it as a consumption act is not offered.
    ASSERT_TRUE(list.Locate("OSB_NO", double(Receipt)));
    EXPECT_FALSE(Form->CopyCurrentDocument(TStockCopy::GivToKre));
    EXPECT_TRUE(Form->CopyCurrentDocument(TStockCopy::InpToGiv));
    EXPECT_EQ(list.RecordCount(), 3);
    const double copy = list.FieldByName("OSB_NO").AsFloat();
    EXPECT_EQ(list.FieldByName("OSB_TYPE").AsString(), "GIV");

    // Deleting two selected documents with their lines.
    QTableView* grid = Form->Grid(TOsfsForm::OsbTab);
    grid->clearSelection();
    const auto select = [&](double key) {
        for (int r = 0; r < list.RecordCount(); ++r)
            if (list.Value(r, list.FindFieldIndex("OSB_NO")).toDouble() == key)
                grid->selectionModel()->select(grid->model()->index(r, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
    };
    select(copy);
    select(double(Issue));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Form->DeleteSelectedDocuments());
    EXPECT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(SelectFloat("select count(*) from ORDSTF where OSF_OSB_NO in (:A, :B)",
                          {{"A", copy}, {"B", double(Issue)}}),
              0);

    // The package commands say that they are not there while the exchange did not install them.
    OsfsExchangeHooks() = {};
    EXPECT_FALSE(Form->ExportPackage());
    EXPECT_FALSE(Form->ImportPackage());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("недоступен")));
    bool exported = false;
    OsfsExchangeHooks().ExportDocument = [&](QWidget*, double osb) {
        exported = osb == double(Receipt);
        return true;
    };
    EXPECT_TRUE(Form->ExportPackage());
    EXPECT_TRUE(exported);
    OsfsExchangeHooks() = {};
    // With nothing selected the current document goes.
    grid->clearSelection();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Form->DeleteSelectedDocuments());
    EXPECT_EQ(list.RecordCount(), 0);
    EXPECT_EQ(SelectFloat("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 0);
}

TEST_P(TOsfsWindow, ExportsAndPrints)
{
    QTemporaryDir dir;
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    const QString text = dir.filePath("svo.txt");
    ASSERT_TRUE(Form->ExportText(text));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(body.startsWith(QStringLiteral("ОБОРОТНАЯ ВЕДОМОСТЬ\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Шприц")));
    EXPECT_TRUE(Form->ExportXlsx(dir.filePath("svo.xlsx")));
    EXPECT_GT(QFile(dir.filePath("svo.xlsx")).size(), 0);
    for (TOsfsForm::TTab tab : {TOsfsForm::OsfTab, TOsfsForm::SclTab, TOsfsForm::ParTab,
                                TOsfsForm::SvoTab, TOsfsForm::WsfTab}) {
        Form->SetCurrentTab(tab);
        const QString pdf = dir.filePath(QStringLiteral("print%1.pdf").arg(int(tab)));
        EXPECT_TRUE(Form->PrintCurrentTab(pdf)) << int(tab);
        EXPECT_GT(QFile(pdf).size(), 0) << int(tab);
    }
    // "Вид 2" with the division alone: the store columns print, the on-hand ones and the
    // consumption stay empty; the header names the period and the division.
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    const std::optional<TReportDocument> svo = Form->BuildTabReport();
    ASSERT_TRUE(svo.has_value());
    const QString printed = svo->ToText();
    EXPECT_TRUE(printed.contains(QStringLiteral("На скл Н"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("На рук Н")));
    EXPECT_TRUE(printed.contains(QStringLiteral("По подразделению: Основной склад")));
    EXPECT_TRUE(printed.contains(QStringLiteral("За период с: ")));
    // The inventory print with no holder filter: "-" for the holders.
    Form->SetCurrentTab(TOsfsForm::WsfTab);
    const QString inventory = Form->BuildTabReport()->ToText();
    EXPECT_TRUE(inventory.contains(QStringLiteral("По врачу: -"))) << inventory.toStdString();
    EXPECT_TRUE(inventory.contains(QStringLiteral("Всего")));
    Form->SetCurrentTab(TOsfsForm::OsbTab);
    EXPECT_FALSE(Form->PrintOsbBtn->isEnabled());
    EXPECT_FALSE(Form->PrintCurrentTab(dir.filePath("none.pdf")));
}

// The cells of a print's bands of one kind (the detail rows by default): text and fill of each,
// row by row.
QList<TPlacedText> DetailCells(const TReportDocument& doc, TBandKind kind = TBandKind::Detail)
{
    QList<TPlacedText> cells;
    for (const TReportPage& page : doc.Pages())
        for (const TPlacedBand& band : page.Bands)
            if (band.Kind == kind)
                for (const TPlacedItem& item : band.Items)
                    if (const auto* text = std::get_if<TPlacedText>(&item))
                        cells << *text;
    return cells;
}

// The texts of one printed row: the detail cells beside the cell that shows `first`.
QStringList PrintedRow(const QList<TPlacedText>& cells, const QString& first)
{
    QStringList row;
    for (const TPlacedText& c : cells)
        if (c.Text == first)
            for (const TPlacedText& other : cells)
                if (std::abs(other.Rect.top() - c.Rect.top()) < 0.01)
                    row << other.Text;
    return row;
}

TEST_P(TOsfsWindow, TurnoverPrintMarksAndTheMinimumHeader)
{
    // The store holds 40 syringes against a minimum of 50; gauze has no minimum and 10 in store.
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    const auto fillOf = [](const QList<TPlacedText>& cells, const QString& text) {
        for (const TPlacedText& c : cells)
            if (c.Text == text)
                return c.Background;
        return QColor();
    };
    // Without the minimum control nothing is marked; the minimum column is the store's.
    std::optional<TReportDocument> doc = Form->BuildTabReport();
    ASSERT_TRUE(doc.has_value());
    EXPECT_TRUE(doc->ToText().contains(GetMes(1220))) << doc->ToText().toStdString();
    EXPECT_NE(fillOf(DetailCells(*doc), QStringLiteral("Шприц")), QColor(Qt::red));

    Form->ControlSumCB->setChecked(true);
    doc = Form->BuildTabReport();
    const QList<TPlacedText> cells = DetailCells(*doc);
    EXPECT_EQ(fillOf(cells, QStringLiteral("Шприц")), QColor(Qt::red));
    EXPECT_EQ(fillOf(cells, QStringLiteral("40.000")), QColor(Qt::red)); // "На скл К"
    EXPECT_NE(fillOf(cells, QStringLiteral("Марля")), QColor(Qt::red));
    for (const TPlacedText& c : cells) {
        if (c.Text == QStringLiteral("Шприц")) {
            EXPECT_EQ(c.Color, QColor(Qt::white));
        }
    }

    // The room filter: its minimum heads the column.
    Form->CabNo = 31;
    Form->ByCabCB->setChecked(true);
    const QString byRoom = Form->BuildTabReport()->ToText();
    EXPECT_TRUE(byRoom.contains(GetMes(1222))) << byRoom.toStdString();
    EXPECT_FALSE(byRoom.contains(GetMes(1220)));
}

// Each print shows a figure as its list on the screen does: quantities "0.000", prices "0.00",
// keys whole, each right-aligned; names and dates stay left.
TEST_P(TOsfsWindow, PrintsShowTheFiguresAsTheScreenDoes)
{
    Exec("update ORDSTF set OSF_STF_PRC = 5 where OSF_PAR_NO = :L", Key("L", Lot));
    // A count inside the period, for the inventory print.
    ExecSqlText(QStringLiteral("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_STF_NO, WSF_DATE, "
                               "WSF_DEBGIV, WSF_GIVKRE, WSF_STF_PRC, WSF_PMT_NO) values (902, 11, "
                               ":S, :D, 1234.5, 2, 7, 120)"),
                {{"S", Syringe}, {"D", Start.addDays(3)}});
    const QString lot = QString::number(Lot);
    const struct
    {
        TOsfsForm::TTab Tab;
        QString Row; // a text of the row, printed left-aligned
        QStringList Shown;
    } cases[] = {
        {TOsfsForm::OsfTab, QStringLiteral("Шприц"), {"100.000", "5.00", "500.00", "11"}},
        {TOsfsForm::SclTab, QStringLiteral("Шприц"), {lot, "5.00", "40.000", "100.000"}},
        {TOsfsForm::ParTab, QStringLiteral("Шприц"), {lot, "100.000", "60.000", "40.000"}},
        {TOsfsForm::SvoTab, QStringLiteral("Шприц"), {"1234.500", "60.000", "1174.500", "50.000"}},
        // The inventory's "Всего": store and on hand together, a quantity as the others.
        {TOsfsForm::WsfTab, QStringLiteral("Шприц"), {"1234.500", "2.000", "1236.500", "7.00", "11"}},
    };
    Form->UseInvCB->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Tab));
        Form->SetCurrentTab(c.Tab);
        Form->InitRefreshAll();
        const std::optional<TReportDocument> doc = Form->BuildTabReport();
        ASSERT_TRUE(doc.has_value());
        const QList<TPlacedText> cells = DetailCells(*doc);
        const QStringList row = PrintedRow(cells, c.Row);
        for (const QString& shown : c.Shown) {
            EXPECT_TRUE(row.contains(shown)) << shown.toStdString() << " in "
                                             << row.join(u'|').toStdString();
            for (const TPlacedText& t : cells)
                if (t.Text == shown) {
                    EXPECT_TRUE(t.Align & Qt::AlignRight) << shown.toStdString();
                }
        }
        for (const TPlacedText& t : cells)
            if (t.Text == c.Row) {
                EXPECT_TRUE(t.Align & Qt::AlignLeft);
            }
    }
}

// The turnover print has a dozen figure columns: the material's column is still wide enough for a
// name of some 35 characters (50 mm at the print's font), not an equal share of the page.
TEST_P(TOsfsWindow, TurnoverPrintGivesTheMaterialNamesTheirRoom)
{
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    const std::optional<TReportDocument> doc = Form->BuildTabReport();
    ASSERT_TRUE(doc.has_value());
    bool found = false;
    for (const TPlacedText& c : DetailCells(*doc))
        if (c.Text == QStringLiteral("Шприц")) {
            found = true;
            EXPECT_GE(c.Rect.width(), 50.0);
        }
    EXPECT_TRUE(found);
}

// The titles of a print's column header, left to right, as its text export gives them (a column
// without a title as an empty text).
QStringList PrintedTitles(const TReportDocument& doc)
{
    QStringList titles;
    for (const TPlacedText& t : DetailCells(doc, TBandKind::ColumnHeader))
        titles << t.Text.trimmed();
    return titles;
}

// The turnover print's titles under "Вид 2" with the division alone: the on-hand opening and
// closing left out, the minimum column the store's.
QStringList StoreViewTitles()
{
    const auto U = [](const char* text) { return QString::fromUtf8(text); };
    return {U("Материал"), U("Дата Н"),   U("На скл Н"), U("Приход"), U("Выдано"), U("Расход"),
            U("На скл К"), U("Ед."),      GetMes(1220),  U("Min В"),  U("Min К"),  U("Min М")};
}

// Each print has its own columns and titles, not the grid's: the titles of its column header,
// and each of them again, in the same order, in the text of the PDF page it prints. No print
// counts its rows.
TEST_P(TOsfsWindow, EachPrintHasItsOwnColumns)
{
    const auto U = [](const char* text) { return QString::fromUtf8(text); };
    const struct
    {
        TOsfsForm::TTab Tab;
        QStringList Titles;
    } prints[] = {
        {TOsfsForm::OsfTab,
         {U("Дата"), U("Материал"), U("Склад"), U("Приход"), U("Выдано"), U("Расход"), U("Ед."),
          U("Каб."), U("Спец"), U("РМ"), U("Цена"), U("Сумма П"), U("Сумма В"), U("Сумма Р"),
          QString(), U("Накл"), U("Счет"), U("Кли")}},
        {TOsfsForm::SclTab,
         {U("Склад"), U("Партия"), U("Материал"), U("Цена"), U("-"), U("Остаток Н"), U("Приход"),
          U("Выдача"), U("Остаток K"), U("Ед.")}},
        {TOsfsForm::ParTab,
         {U("Склад"), U("Партия"), U("Материал"), U("Цена"), U("-"), U("Приход"), U("Выдача"),
          U("Расход"), U("Ед."), U("Прих-Выд"), U("Выд-Расх"), U("Прих-Расх")}},
        {TOsfsForm::SvoTab, StoreViewTitles()},
        {TOsfsForm::WsfTab,
         {U("Дата"), U("Материал"), U("Склад"), U("На складе"), U("На руках"), U("Всего"), U("Ед."),
          U("СВЦ"), U("Вал")}},
    };
    QTemporaryDir dir;
    for (const auto& p : prints) {
        SCOPED_TRACE(int(p.Tab));
        Form->SetCurrentTab(p.Tab);
        const std::optional<TReportDocument> doc = Form->BuildTabReport();
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(PrintedTitles(*doc), p.Titles);
        // Every word of a title fits its column (a title wraps between its words only).
        for (const TPlacedText& t : DetailCells(*doc, TBandKind::ColumnHeader)) {
            const QFontMetricsF metrics(ReportUnits::DotFont(t.Font));
            for (const QString& word : t.Text.split(u' ', Qt::SkipEmptyParts))
                EXPECT_GE(t.Rect.width(),
                          ReportUnits::ToMm(metrics.horizontalAdvance(word)) + 2 * t.Padding)
                    << word.toStdString();
        }
        EXPECT_FALSE(doc->ToText().contains(U("Всего записей")));
        const QString pdf = dir.filePath(QStringLiteral("print%1.pdf").arg(int(p.Tab)));
        ASSERT_TRUE(Form->PrintCurrentTab(pdf));
        const QStringList pages = PdfPageTexts(pdf);
        ASSERT_FALSE(pages.isEmpty());
        // A title may be wrapped in its cell: the texts are compared without their spaces.
        const auto bare = [](QString text) { return text.remove(QRegularExpression("\\s")); };
        const QString page = bare(pages.first());
        qsizetype at = 0;
        for (const QString& title : p.Titles) {
            if (title.isEmpty())
                continue;
            const qsizetype found = page.indexOf(bare(title), at);
            EXPECT_GE(found, 0) << title.toStdString() << " in " << page.toStdString();
            if (found >= 0)
                at = found + bare(title).size();
        }
    }
}

// The turnover print leaves out the openings and closings the sheet hides, so that no column
// prints with neither title nor values: under "Вид 2" with the division alone the on-hand opening
// and closing are left out and the consumption prints empty under its title; without a division
// or holder both openings and closings are left out, the receipts, issues and consumption print
// as the sheet shows them; "Вид 1" prints every column. "Дата Н" is wide enough for its dates under either view.
TEST_P(TOsfsWindow, TurnoverPrintShowsTheColumnsOfTheSheetFilled)
{
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    ASSERT_TRUE(Form->View2RB->isChecked());
    const auto U = [](const char* text) { return QString::fromUtf8(text); };
    const QString date = Start.toString(QStringLiteral("dd.MM.yyyy"));
    struct TCase
    {
        const char* Name;
        bool Division, View2;
        QStringList Titles;
        QStringList Syringe; // the row's texts, up to the unit
    };
    const TCase cases[] = {
        {"store view",
         true,
         true,
         StoreViewTitles(),
         {U("Шприц"), date, U("0.000"), U("100.000"), U("60.000"), QString(), U("40.000")}},
        {"no division, no holder",
         false,
         true,
         {U("Материал"), U("Дата Н"), U("Приход"), U("Выдано"), U("Расход"), U("Ед."), U("Min С"),
          U("Min В"), U("Min К"), U("Min М")},
         {U("Шприц"), date, U("100.000"), U("60.000"), U("0.000")}},
        {"every column",
         false,
         false,
         {U("Материал"), U("Дата Н"), U("На скл Н"), U("На рук Н"), U("Приход"), U("Выдано"),
          U("Расход"), U("На скл К"), U("На рук К"), U("Ед."), U("Min С"), U("Min В"), U("Min К"),
          U("Min М")},
         {U("Шприц"), date, QString(), QString(), U("100.000"), U("60.000"), U("0.000"),
          U("40.000"), U("60.000")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NavigatorState().ByDiv = c.Division;
        (c.View2 ? Form->View2RB : Form->View1RB)->setChecked(true);
        Form->InitRefreshAll();
        const std::optional<TReportDocument> doc = Form->BuildTabReport();
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(PrintedTitles(*doc), c.Titles);
        const QList<TPlacedText> cells = DetailCells(*doc);
        QStringList syringe = PrintedRow(cells, QStringLiteral("Шприц"));
        for (QString& t : syringe)
            t = t.trimmed();
        EXPECT_EQ(syringe.mid(0, c.Syringe.size()), c.Syringe);
        const QRegularExpression dateText(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
        int dates = 0;
        for (const TPlacedText& t : cells) {
            if (!dateText.match(t.Text).hasMatch())
                continue;
            ++dates;
            const double needed =
                ReportUnits::ToMm(
                    QFontMetricsF(ReportUnits::DotFont(t.Font)).horizontalAdvance(t.Text)) +
                2 * t.Padding;
            EXPECT_GE(t.Rect.width(), needed) << t.Text.toStdString();
        }
        EXPECT_EQ(dates, 2) << "the start of the period as each material's opening date";
    }
}

// At 1366×768 beside the navigator, with the users' grid style bold (applied as the window is
// activated, after its lists were read): the lists' keys, dates and figures show whole, and the
// group names wrap inside the groups panel rather than run past its edge.
TEST_P(TOsfsWindow, ListsAndGroupNamesReadableBesideTheNavigator)
{
    Exec("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME, SLI_DIV_NO) values (81, 0, "
         "'01', 'Расходные материалы стоматологические оборотные', 11), (82, 0, 'ОборАм', "
         "'Инструменты', 11), (83, 81, '01.01', 'Пломбировочные материалы светового отверждения', "
         "11)");
    // A count inside the period, for the inventory grids.
    ExecSqlText(QStringLiteral("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_STF_NO, WSF_DATE, "
                               "WSF_DEBGIV, WSF_GIVKRE, WSF_PMT_NO) values (902, 11, :S, :D, "
                               "1234.5, 0, 120)"),
                {{"S", Syringe}, {"D", Start.addDays(3)}});
    Form->InitRefreshSli();
    SetGridFontStyle({.Bold = true});
    Form->setAttribute(Qt::WA_DontShowOnScreen);
    Form->resize(1366 - 240, 650);
    Form->show();
    const auto settle = [] {
        QApplication::processEvents();
        QApplication::processEvents();
    };
    settle();
    const auto whole = [](QTableView* grid) {
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_GT(grid->model()->rowCount(), 0);
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c)) {
                EXPECT_GE(grid->columnWidth(c), GridColumnContentWidth(grid, c))
                    << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            }
        }
    };
    for (int t = 0; t < TOsfsForm::TabCount; ++t) {
        Form->SetCurrentTab(TOsfsForm::TTab(t));
        settle();
        whole(Form->Grid(TOsfsForm::TTab(t)));
    }
    whole(Form->WsfGrid1);

    for (QTableView* grid : {Form->SliGrid, Form->SubGrid}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_GT(grid->model()->rowCount(), 0);
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
        const int name = GridFieldColumn(grid, QStringLiteral("SLI_NAME"));
        ASSERT_GE(name, 0);
        const QFontMetrics metrics(grid->font());
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int room = grid->columnWidth(name) - margin;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, name).data().toString();
            for (const QString& word : text.split(u' '))
                EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
            EXPECT_GE(
                grid->rowHeight(r),
                metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text).height())
                << text.toStdString();
        }
    }
    SetGridFontStyle({});
}

TEST_P(TOsfsWindow, MenusTabPositionsAndHelp)
{
    BreaksInvariant(TInvariant::Stock,
                    "the overview's copy of a receipt into an issue copies its lines as they "
                    "are, with no count of the lots they take from");
    // The documents, movements, lot and inventory grids have menus; the others none.
    for (TOsfsForm::TTab tab :
         {TOsfsForm::OsbTab, TOsfsForm::OsfTab, TOsfsForm::ParTab, TOsfsForm::WsfTab})
        EXPECT_NE(Form->Menu(tab), nullptr) << int(tab);
    EXPECT_EQ(Form->Menu(TOsfsForm::SclTab), nullptr);
    EXPECT_EQ(Form->Menu(TOsfsForm::SvoTab), nullptr);
    const auto action = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    if (sub->text() == text)
                        return sub;
        }
        return nullptr;
    };

    // "Выделить все" selects every document.
    QMenu* osb = Form->Menu(TOsfsForm::OsbTab);
    QAction* all = action(osb, QStringLiteral("Выделить все"));
    ASSERT_NE(all, nullptr);
    Form->Grid(TOsfsForm::OsbTab)->clearSelection();
    all->trigger();
    EXPECT_EQ(Form->Grid(TOsfsForm::OsbTab)->selectionModel()->selectedRows().size(), 2);

    // "Положение закладок": the same pair in each menu, toggled against each other.
    EXPECT_EQ(Form->OsfsPC->tabPosition(), QTabWidget::South);
    for (TOsfsForm::TTab tab :
         {TOsfsForm::OsbTab, TOsfsForm::OsfTab, TOsfsForm::ParTab, TOsfsForm::WsfTab}) {
        EXPECT_EQ(action(Form->Menu(tab), QStringLiteral("Слева")), Form->TabLeftItem);
        EXPECT_EQ(action(Form->Menu(tab), QStringLiteral("Сверху")), Form->TabTopItem);
    }
    Form->TabLeftItem->trigger();
    EXPECT_EQ(Form->OsfsPC->tabPosition(), QTabWidget::West);
    EXPECT_TRUE(Form->TabLeftItem->isChecked());
    Form->TabTopItem->trigger();
    EXPECT_EQ(Form->OsfsPC->tabPosition(), QTabWidget::North);
    EXPECT_FALSE(Form->TabLeftItem->isChecked());

    // A menu item runs its button and is enabled as it is: the administrator's repairs.
    IsAdmin = false;
    Form->show();
    QMenu* osf = Form->Menu(TOsfsForm::OsfTab);
    QAction* unbind = action(osf, QStringLiteral("&Открепить от партий выделенные записи"));
    ASSERT_NE(unbind, nullptr);
    Q_EMIT osf->aboutToShow();
    EXPECT_FALSE(unbind->isEnabled());
    QAction* copy = action(osb, QStringLiteral("Копировать \"Приходный ордер\" в "
                                               "\"Накладную выдачи\""));
    ASSERT_NE(copy, nullptr);
    Form->SetCurrentTab(TOsfsForm::OsbTab);
    ASSERT_TRUE(Form->OsbList().Locate("OSB_NO", double(Receipt)));
    copy->trigger();
    EXPECT_EQ(Form->OsbList().RecordCount(), 3);

    // Help says that it is not there; the window takes part in the translation.
    Form->HelpBtn->click();
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Справка")));
    EXPECT_TRUE(Form->property("LocForm").toBool());
}

TEST_P(TOsfsWindow, AdministratorCommandsTestTheAdministrator)
{
    IsAdmin = false;
    Form->show();
    EXPECT_FALSE(Form->DisParBtn->isEnabled());
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    EXPECT_FALSE(Form->UnbindSelectedLines());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("администратор")));
    IsAdmin = true;
    Form->hide();
    Form->show();
    EXPECT_TRUE(Form->DisParBtn->isEnabled());
    IsAdmin = false;
}

// The room and workplace filters take the captions of the user's edition each time the window
// becomes the active one among the workplace's windows: an edition changed while the window stays
// open shows at its next activation.
TEST_P(TOsfsWindow, EditionCaptionsAtEveryActivation)
{
    const QString saved = ProfileCode;
    QMdiArea area;
    QMdiSubWindow* stock = area.addSubWindow(Form.get());
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    area.show();
    stock->show();
    other->show();
    const struct
    {
        const char* Code;
        const char* Room;
        const char* Place;
    } editions[] = {{"KARVFOOD", "Зал:", "Столик:"},   {"KARVELIN", "Кабинет:", "РМ:"},
                    {"KARVSALE", "Помещение:", "РМ:"}, {"KARVDENT", "Кабинет:", "РМ:"},
                    {"KARVFOOD", "Зал:", "Столик:"},   {"", "Помещение:", "РМ:"}};
    for (const auto& e : editions) {
        SCOPED_TRACE(e.Code);
        area.setActiveSubWindow(other);
        ProfileCode = QLatin1String(e.Code);
        area.setActiveSubWindow(stock);
        EXPECT_EQ(Form->ByCabCB->text(), QString::fromUtf8(e.Room));
        EXPECT_EQ(Form->ByPlaCB->text(), QString::fromUtf8(e.Place));
    }
    ProfileCode = saved;
    // The window goes with the fixture, not with the area.
    Form->setParent(nullptr);
}

TEST_P(TOsfsWindow, MovementsFromAnInventorySnapshot)
{
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    // The inventory list holds no row of the period: said so, the start stays editable.
    Form->OsfForWsfRB->click();
    EXPECT_FALSE(Form->DateSE->isReadOnly());
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1205)); // a text of the program's own
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("инвентаризации")));
    // Without the period the snapshot is listed: the start becomes its date and is locked, and
    // the movements since it are totalled from its balance.
    Form->ByDateCB->setChecked(false);
    Form->StfNo = double(Syringe);
    Form->ByStfCB->setChecked(true);
    Form->OsfForWsfRB->click();
    EXPECT_TRUE(Form->DateSE->isReadOnly());
    EXPECT_EQ(Form->DateSE->text(), Start.addDays(-1).toString("dd.MM.yyyy"));
    EXPECT_TRUE(Form->ByDateCB->isChecked());
    Form->RefreshTab(TOsfsForm::OsfTab);
    EXPECT_DOUBLE_EQ(Form->MovementTotals().StoreClose, 20 + 100 - 60);
    Form->OsfAllRB->click();
    EXPECT_FALSE(Form->DateSE->isReadOnly());
}

TEST_P(TOsfsWindow, OwnDataRightFixesTheSpecialist)
{
    Rights = {OsfsOwnDataRight};
    MainState().UserPerNo = 61;
    {
        TOsfsForm own;
        EXPECT_TRUE(own.ByDocCB->isChecked());
        EXPECT_FALSE(own.ByDocCB->isEnabled());
        EXPECT_FALSE(own.DocSelBtn->isEnabled());
        EXPECT_FALSE(own.findChild<QPushButton*>(QStringLiteral("SetDocBtn"))->isEnabled());
        EXPECT_EQ(own.Filter().DocNo, 61);
        EXPECT_EQ(own.DocE->text(), QStringLiteral("Иванов Иван Иванович"));
    }
    // "=" takes no specialist from a line either: the filter stays the user's own.
    Exec("update ORDSTF set OSF_DOC_NO = 61");
    TOsfsForm own;
    own.DateSE->setText(Start.toString("dd.MM.yyyy"));
    own.SetCurrentTab(TOsfsForm::OsfTab);
    ASSERT_GT(own.OsfList().RecordCount(), 0);
    EXPECT_FALSE(own.TakeFromList(TOsfsForm::TTakeKind::Doc));
    EXPECT_EQ(own.DocNo, 61);
    MainState().UserPerNo = 0;
}

// The calendars of the period, "Выбор даты просмотра" and "На дату:" of the turnover sheet.
TEST_P(TOsfsWindow, PeriodCalendarsAndTheViewDate)
{
    TScriptedModalRunner runner;
    const auto answer = [&runner](const QDate& date, int result = QDialog::Accepted) {
        runner.Queue([date, result](QDialog* d) {
            static_cast<TPickDateForm*>(d)->SetDate(date);
            return result;
        });
    };
    const auto text = [](const QDate& d) { return d.toString("dd.MM.yyyy"); };
    const QDate day(2026, 3, 10);
    Form->ByDateCB->setChecked(false);
    answer(day);
    Form->DateSBtn->click();
    EXPECT_EQ(Form->DateSE->text(), text(day));
    EXPECT_TRUE(Form->ByDateCB->isChecked()) << "the calendar ticks the period";
    // The end's calendar also sets "На дату:", even when cancelled.
    answer(day.addDays(5));
    Form->DateFBtn->click();
    EXPECT_EQ(Form->DateFE->text(), text(day.addDays(5)));
    EXPECT_EQ(Form->DateWsfE->text(), text(day.addDays(5)));
    Form->DateWsfE->clear();
    answer(day, QDialog::Rejected);
    Form->DateFBtn->click();
    EXPECT_EQ(Form->DateWsfE->text(), text(day.addDays(5)));
    // One day to view: start and end.
    Form->ByDateCB->setChecked(false);
    answer(day.addDays(1));
    EXPECT_TRUE(Form->PickViewDate());
    EXPECT_EQ(Form->DateSE->text(), text(day.addDays(1)));
    EXPECT_EQ(Form->DateFE->text(), text(day.addDays(1)));
    EXPECT_TRUE(Form->ByDateCB->isChecked());
    EXPECT_EQ(Form->DateBtn->toolTip(), QStringLiteral("Выбор даты просмотра"));
    answer(day.addDays(20));
    Form->DateWsfBtn->click();
    EXPECT_EQ(Form->DateWsfE->text(), text(day.addDays(20)));
    EXPECT_TRUE(runner.AllUsed());
}

// "Занести остаток в инвентаризацию": rows dated "На дату:" proposed from the closing balances;
// "Преобразование остатков в партии..." with its messages.
TEST_P(TOsfsWindow, TurnoverIntoInventoryAndInventoryIntoLots)
{
    TScriptedModalRunner runner;
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    Form->Grid(TOsfsForm::SvoTab)->clearSelection();
    EXPECT_FALSE(Form->SvoToInventory());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("не выделены")));
    EXPECT_EQ(runner.Shown(), 0);
    const int syringe = RowOf(TOsfsForm::SvoTab, "STUFF_NO", Syringe);
    ASSERT_GE(syringe, 0);
    Form->Grid(TOsfsForm::SvoTab)->selectRow(syringe);
    const QDate count(2026, 2, 14);
    Form->DateWsfE->setText(count.toString("dd.MM.yyyy"));
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TWsfForm*>(d);
        EXPECT_EQ(f->DateE->text(), QStringLiteral("14.02.2026"));
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Шприц"));
        EXPECT_EQ(f->DebGivE->text(), QStringLiteral("40"));
        f->OKBtn->click();
        EXPECT_FALSE(f->isVisible()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 0;
    });
    EXPECT_TRUE(Form->SvoToInventory());
    EXPECT_TRUE(runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from WARSTF where WSF_DATE = :D", Key("D", count)), 1);

    Form->SetCurrentTab(TOsfsForm::WsfTab);
    Form->ByDateCB->setChecked(false);
    ASSERT_GT(Form->WsfList().RecordCount(), 0);
    Form->Grid(TOsfsForm::WsfTab)->clearSelection();
    EXPECT_FALSE(Form->InventoryToLots());
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(1208)));
    Form->Grid(TOsfsForm::WsfTab)->selectRow(0);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(Form->InventoryToLots());
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(1209) + GetMes(1210)));
    EXPECT_EQ(Count("select count(*) from PARTY"), 1);
}

// The movement totals: the closing store green from the threshold on, red below; emptied under
// a holder; printed as the summary band of the movements.
TEST_P(TOsfsWindow, MovementTotalsColoursAndTheirPrint)
{
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    EXPECT_DOUBLE_EQ(Form->StoreThreshold, 0);
    Form->StfNo = double(Syringe);
    Form->SetCurrentTab(TOsfsForm::ParTab);
    ASSERT_TRUE(Form->ParList().Locate("PAR_NO", double(Lot)));
    ASSERT_TRUE(Form->TakeFromList(TOsfsForm::TTakeKind::Stf));
    EXPECT_DOUBLE_EQ(Form->StoreThreshold, 10);
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    const auto colour = [this] { return Form->DebGiv2E->palette().color(QPalette::Text); };
    EXPECT_EQ(Form->DebE->text(), QStringLiteral("100.00"));
    EXPECT_EQ(Form->DebGiv2E->text(), QStringLiteral("40.00"));
    EXPECT_EQ(colour(), QColor(0, 128, 0));
    const QString printed = Form->BuildTabReport()->ToText();
    for (const char* expected : {"Остаток на начало периода:", "Движение за период:", "Кол-во:",
                                 "Стоимость:", "Остаток на конец периода:", "40.00", "100.00"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected;
    // 35 more issued: 5 left in the store, under the threshold.
    AddLine(Syringe, Lot, QVariant(), 35, QVariant(), 11, 31, Issue, 120, Start.addDays(6));
    Form->InitRefreshAll();
    EXPECT_EQ(Form->DebGiv2E->text(), QStringLiteral("5.00"));
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    // A holder's view says nothing of receipts and the store.
    Form->CabNo = 31;
    Form->ByCabCB->setChecked(true);
    EXPECT_TRUE(Form->DebE->text().isEmpty());
    EXPECT_TRUE(Form->DebGiv2E->text().isEmpty());
    EXPECT_EQ(Form->GivE->text(), QStringLiteral("95.00"));
}

// The totals under the movements stay whole in a list as narrow as the navigator leaves it:
// every figure shows all its digits and lies inside the page.
TEST_P(TOsfsWindow, MovementTotalsShowTheirFiguresWhole)
{
    const qint64 dear = AddLot(Syringe, 11, 99999.99);
    const qint64 line =
        AddLine(Syringe, dear, 99, QVariant(), QVariant(), 11, 0, Receipt, 120, Start.addDays(3));
    Exec("update ORDSTF set OSF_STF_PRC = 99999.99 where OSF_NO = :N", Key("N", line));
    // The screen less the navigator.
    Form->resize(1366 - 240, 650);
    Form->show();
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    QCoreApplication::sendPostedEvents();
    Form->layout()->activate();
    EXPECT_EQ(Form->SunDebE->text(), QStringLiteral("9899999.01")); // 99 × 99999.99
    for (QLineEdit* e : {Form->Date1DBE, Form->DebGiv1DBE, Form->GivKre1DBE, Form->DebE, Form->GivE,
                         Form->KreE, Form->SunDebE, Form->SunGivE, Form->SunKreE, Form->Date2E,
                         Form->DebGiv2E, Form->GivKre2E}) {
        const QString shown = e->text().isEmpty() ? QStringLiteral("-9999999.99") : e->text();
        const QMargins m = e->textMargins();
        EXPECT_GE(e->contentsRect().width() - m.left() - m.right() - 4,
                  e->fontMetrics().horizontalAdvance(shown))
            << e->objectName().toStdString();
        EXPECT_LE(e->geometry().right(), e->parentWidget()->contentsRect().right())
            << e->objectName().toStdString();
        EXPECT_TRUE(e->isVisible()) << e->objectName().toStdString();
    }
}

// The movements page as the screen beside the navigator shows it: every caption of the page (the
// totals' row and column captions, the period's radio buttons, the buttons) shows its text whole
// and lies inside the page.
TEST_P(TOsfsWindow, MovementCaptionsShowWholeBesideTheNavigator)
{
    Form->setAttribute(Qt::WA_DontShowOnScreen);
    Form->resize(1366 - 240, 650);
    Form->show();
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SaveShot(*Form, "osfs_movements");
    QWidget* page = Form->OsfsPC->currentWidget();
    ASSERT_TRUE(page);
    int checked = 0;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        int room = w->contentsRect().width();
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = QString(button->text()).remove(u'&');
            // A radio button's or a box's text stands beside its indicator.
            QStyleOptionButton option;
            option.initFrom(button);
            const QStyle::SubElement part = qobject_cast<QRadioButton*>(button)
                                                ? QStyle::SE_RadioButtonContents
                                                : qobject_cast<QCheckBox*>(button)
                                                      ? QStyle::SE_CheckBoxContents
                                                      : QStyle::SE_PushButtonContents;
            room = button->style()->subElementRect(part, &option, button).width();
        }
        if (text.isEmpty() || qobject_cast<QLineEdit*>(w))
            continue;
        ++checked;
        SCOPED_TRACE(text.toStdString());
        const QFontMetrics metrics = w->fontMetrics();
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) {
            // A caption that wraps: each word on its line, every line within the label's height.
            for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
                EXPECT_GE(room, metrics.horizontalAdvance(word)) << word.toStdString();
            EXPECT_GE(w->contentsRect().height(),
                      metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text)
                          .height());
        } else {
            EXPECT_GE(room, metrics.horizontalAdvance(text));
        }
        const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
        EXPECT_TRUE(page->rect().contains(inPage))
            << inPage.x() << ',' << inPage.y() << ' ' << inPage.width() << 'x' << inPage.height()
            << " in " << page->width() << 'x' << page->height();
    }
    EXPECT_GE(checked, 15);
}

// Every list reads its quantities "0.000" and its prices and sums "0.00".
TEST_P(TOsfsWindow, ListsShowQuantitiesAndMoneyInTheirFormats)
{
    const struct
    {
        TOsfsForm::TTab Tab;
        const char* Key;
        qint64 Row;
        const char* Field;
        const char* Shown;
    } cases[] = {
        {TOsfsForm::OsbTab, "OSB_NO", Receipt, "OSB_SUM", "100.00"},
        {TOsfsForm::SclTab, "PAR_NO", Lot, "SUMDEBGIV2", "40.000"},
        {TOsfsForm::SclTab, "PAR_NO", Lot, "PAR_STF_PRC", "5.00"},
        {TOsfsForm::ParTab, "PAR_NO", Lot, "SUMGIV", "60.000"},
        {TOsfsForm::SvoTab, "STUFF_NO", Syringe, "DIF_DEBGIV", "60.000"},
        {TOsfsForm::SvoTab, "STUFF_NO", Syringe, "WSF_DEBGIV", "20.000"},
    };
    Form->UseInvCB->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        Form->SetCurrentTab(c.Tab);
        const int row = RowOf(c.Tab, c.Key, c.Row);
        ASSERT_GE(row, 0);
        auto* model = static_cast<TQueryModel*>(Form->Grid(c.Tab)->model());
        EXPECT_EQ(GridCellText(Form->Grid(c.Tab), row,
                               model->Query()->FindFieldIndex(QLatin1String(c.Field))),
                  QLatin1String(c.Shown));
    }
    // The movements: the receipt of 100 syringes.
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    TQuery& lines = Form->OsfList();
    const int deb = lines.FindFieldIndex(QStringLiteral("OSF_STF_DEB"));
    QStringList shown;
    for (int r = 0; r < lines.RecordCount(); ++r)
        shown << GridCellText(Form->Grid(TOsfsForm::OsfTab), r, deb);
    EXPECT_TRUE(shown.contains(QStringLiteral("100.000"))) << shown.join(u'|').toStdString();
}

// "Состояние склада" is the store's side of each lot (receipts less issues); a course's
// consumption alone is taken from what the holders have on hand and leaves it as it was, while
// "Обороты по партиям" shows it under "Выд - Расх" and "Прих - Расх". A course's material given
// out of the store (issued as it is consumed) lowers both.
TEST_P(TOsfsWindow, StockStateIsTheStoresSideOfTheLots)
{
    const auto courseLine = [&](QVariant giv) {
        const qint64 line = AddLine(Syringe, Lot, QVariant(), giv, 2, 11, 31, 0, 120,
                                    Start.addDays(7));
        Exec("update ORDSTF set OSF_ORD_NO = 77, OSF_PAT_NO = 62 where OSF_NO = :N",
             Key("N", line));
    };
    const auto figures = [&] {
        Form->InitRefreshAll();
        Form->SetCurrentTab(TOsfsForm::SclTab);
        const int scl = RowOf(TOsfsForm::SclTab, "PAR_NO", Lot);
        Form->SetCurrentTab(TOsfsForm::ParTab);
        const int par = RowOf(TOsfsForm::ParTab, "PAR_NO", Lot);
        EXPECT_GE(scl, 0);
        EXPECT_GE(par, 0);
        if (scl < 0 || par < 0)
            return std::vector<double>{};
        return std::vector<double>{Cell(TOsfsForm::SclTab, scl, "SUMDEBGIV2").toDouble(),
                                   Cell(TOsfsForm::ParTab, par, "SUMDEBGIV").toDouble(),
                                   Cell(TOsfsForm::ParTab, par, "SUMGIVKRE").toDouble(),
                                   Cell(TOsfsForm::ParTab, par, "SUMDEBKRE").toDouble()};
    };
    // 100 received, 60 issued.
    EXPECT_EQ(figures(), (std::vector<double>{40, 40, 60, 100}));
    courseLine(QVariant()); // consumed by the course from what is on hand
    EXPECT_EQ(figures(), (std::vector<double>{40, 40, 58, 98}));
    courseLine(2); // given out of the store for the course
    EXPECT_EQ(figures(), (std::vector<double>{38, 38, 58, 96}));
}

// The document and client buttons follow the current line; the turnover sheet and the inventory
// grid under it move each other.
TEST_P(TOsfsWindow, LineButtonsAndTheLinkedInventoryGrid)
{
    const qint64 course =
        AddLine(Gauze, 0, QVariant(), QVariant(), 2, 11, 31, 0, 120, Start.addDays(7));
    Exec("update ORDSTF set OSF_ORD_NO = 77, OSF_PAT_NO = 62 where OSF_NO = :N", Key("N", course));
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    TQuery& lines = Form->OsfList();
    ASSERT_TRUE(lines.Locate("OSF_NO", double(course)));
    EXPECT_FALSE(Form->OpenOsbBtn->isEnabled());
    EXPECT_TRUE(Form->OpenPatBtn->isEnabled());
    EXPECT_TRUE(Form->UpdatePatientBtn->isEnabled());
    ASSERT_TRUE(lines.Locate("OSF_OSB_NO", double(Receipt)));
    EXPECT_TRUE(Form->OpenOsbBtn->isEnabled());
    EXPECT_FALSE(Form->OpenPatBtn->isEnabled());
    EXPECT_FALSE(Form->UpdatePatientBtn->isEnabled());

    // Counts inside the period: the sheet's openings come from them.
    for (const auto& [no, stf] : {std::pair{902, Syringe}, std::pair{903, Gauze}})
        ExecSqlText(QStringLiteral("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_STF_NO, WSF_DATE, "
                                   "WSF_DEBGIV, WSF_GIVKRE, WSF_PMT_NO) values (:No, 11, :S, :D, "
                                   "5, 0, 120)"),
                    {{"No", no}, {"S", stf}, {"D", Start.addDays(1)}});
    Form->UseInvCB->setChecked(true);
    Form->SetCurrentTab(TOsfsForm::SvoTab);
    TQuery& sheet = Form->SvoList();
    ASSERT_TRUE(sheet.Locate("STUFF_NO", double(Syringe)));
    Form->SvoClicked();
    auto* counts = static_cast<TQueryModel*>(Form->WsfGrid1->model())->Query();
    EXPECT_EQ(counts->FieldByName("WSF_NO").AsLargeInt(), 902);
    ASSERT_TRUE(counts->Locate("WSF_NO", 903));
    Form->Wsf1Clicked();
    EXPECT_EQ(sheet.FieldByName("STUFF_NO").AsLargeInt(), Gauze);
    // Its commands act on its own current row.
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        EXPECT_EQ(static_cast<TWsfForm*>(d)->StfE->text(), QStringLiteral("Марля"));
        return 2;
    });
    EXPECT_FALSE(Form->Wsf1Command(1));
    EXPECT_TRUE(runner.AllUsed());
}

KV_INSTANTIATE_ENGINES(TOsfsWindow);

} // namespace
