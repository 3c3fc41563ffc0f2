// The stock overview: the current list's text and workbook export, report and print.
#include "warehouse/overview/OsfsForm.h"
#include "warehouse/overview/OsfsFormParts.h"

#include "clients/card/PatCard.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/ExcelLib.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DecimalsDelegate.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridsTextExport.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <map>
#include <memory>

using namespace OsfsFormParts;

namespace {

// The columns of each page's print, left to right, with their titles: the print forms' own, not
// the grid's; a width in millimetres where a column needs its own (the material's name the room
// a name needs, a date that of "31.12.2026", the movements' titles theirs), the others sharing
// what is left. The movements print the material's unit beside the quantities, which are in it
// (the packing's unit would name another). The inventory's "Всего" is the store and on-hand
// quantities together.
struct TPrintColumn
{
    const char* Field;
    const char* Title;
    double Width = 0;
};
const std::vector<TPrintColumn>& PrintColumns(TOsfsForm::TTab tab)
{
    static const std::array<std::vector<TPrintColumn>, TOsfsForm::TabCount> columns{
        std::vector<TPrintColumn>{},
        std::vector<TPrintColumn>{{"OSF_DATE", "Дата", 20},
                                  {"STUFF_NAME", "Материал", 34},
                                  {"OSF_WAR_NO", "Склад", 13},
                                  {"OSF_STF_DEB", "Приход", 16},
                                  {"OSF_STF_GIV", "Выдано", 16},
                                  {"OSF_STF_KRE", "Расход", 16},
                                  {"UNIT_DENOTE_1", "Ед.", 10},
                                  {"CAB_CODE", "Каб.", 12},
                                  {"OSF_DOC_NO", "Спец", 12},
                                  {"OSF_PLA_NUM", "РМ", 10},
                                  {"OSF_STF_PRC", "Цена", 16},
                                  {"PRC_TOT_DEB", "Сумма П", 17},
                                  {"PRC_TOT_GIV", "Сумма В", 17},
                                  {"PRC_TOT_KRE", "Сумма Р", 17},
                                  {"CUR_DENOTE", "", 8},
                                  {"OSF_OSB_NO", "Накл", 14},
                                  {"OSF_ORD_NO", "Счет", 14},
                                  {"OSF_PAT_NO", "Кли", 14}},
        std::vector<TPrintColumn>{{"PAR_DIV_NO", "Склад"},
                                  {"PAR_NO", "Партия"},
                                  {"STUFF_NAME", "Материал", 60},
                                  {"PAR_STF_PRC", "Цена"},
                                  {"CUR_DENOTE", "-"},
                                  {"SUMDEBGIV1", "Остаток Н"},
                                  {"SUMDEB", "Приход"},
                                  {"SUMGIV", "Выдача"},
                                  {"SUMDEBGIV2", "Остаток K"},
                                  {"UNIT_DENOTE", "Ед."}},
        std::vector<TPrintColumn>{{"PAR_DIV_NO", "Склад"},
                                  {"PAR_NO", "Партия"},
                                  {"STUFF_NAME", "Материал", 55},
                                  {"PAR_STF_PRC", "Цена"},
                                  {"CUR_DENOTE", "-"},
                                  {"SUMDEB", "Приход"},
                                  {"SUMGIV", "Выдача"},
                                  {"SUMKRE", "Расход"},
                                  {"UNIT_DENOTE", "Ед."},
                                  {"SUMDEBGIV", "Прих-Выд", 22},
                                  {"SUMGIVKRE", "Выд-Расх", 22},
                                  {"SUMDEBKRE", "Прих-Расх", 22}},
        std::vector<TPrintColumn>{{"STUFF_NAME", "Материал", 60},
                                  {"SNAP_DATE", "Дата Н", 22},
                                  {"WSF_DEBGIV", "На скл Н"},
                                  {"WSF_GIVKRE", "На рук Н"},
                                  {"SUM_DEB", "Приход"},
                                  {"SUM_GIV", "Выдано"},
                                  {"SUM_KRE", "Расход"},
                                  {"DIF_DEBGIV", "На скл К"},
                                  {"DIF_GIVKRE", "На рук К"},
                                  {"UNIT_DENOTE", "Ед."},
                                  {"STUFF_MIN_DIV", "Min С"},
                                  {"STUFF_MIN_DOC", "Min В"},
                                  {"STUFF_MIN_CAB", "Min К"},
                                  {"STUFF_MIN_PLA", "Min М"}},
        std::vector<TPrintColumn>{{"WSF_DATE", "Дата", 22},
                                  {"STUFF_NAME", "Материал", 60},
                                  {"WSF_WAR_NO", "Склад"},
                                  {"WSF_DEBGIV", "На складе"},
                                  {"WSF_GIVKRE", "На руках"},
                                  {"WSF_CALC_SUM", "Всего"},
                                  {"UNIT_DENOTE", "Ед."},
                                  {"WSF_STF_PRC", "СВЦ"},
                                  {"CUR_DENOTE", "Вал"}}};
    return columns[size_t(tab)];
}

// How the grid shows a column's values, so that the print shows them the same: a column of
// figures with its decimals ("100.000" for a quantity, "5.00" for a price), right-aligned; a
// column of keys whole and right-aligned, as a grid aligns numbers (whichever integer type the
// engine reads a key as); any other as it is, left-aligned.
struct TShownAs
{
    TFormatFn Format;
    Qt::Alignment Align = Qt::AlignLeft;
};
TShownAs ShownAs(QTableView* grid, int column)
{
    TShownAs shown;
    if (const auto* decimals =
            dynamic_cast<const TDecimalsDelegate*>(grid->itemDelegateForColumn(column))) {
        // A refresh may give the column another delegate while the print is shown: the format
        // keeps one of its own.
        auto own = std::make_shared<TDecimalsDelegate>(decimals->Decimals(), nullptr);
        shown.Format = [own](const QVariant& value, const QLocale& locale) {
            return own->displayText(value, locale);
        };
        shown.Align = Qt::AlignRight;
        return shown;
    }
    const QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant value = model->index(row, column).data(Qt::EditRole);
        if (value.isNull())
            continue;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            shown.Align = Qt::AlignRight;
            break;
        default:
            break;
        }
        break;
    }
    return shown;
}

} // namespace

bool TOsfsForm::ExportText(const QString& fileName)
{
    return ExportGridsToText({TabTitle(CurrentTab()), Grid(CurrentTab()), {}}, {}, fileName);
}

bool TOsfsForm::ExportXlsx(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(U("Экспорт в Excel"), QString(), U("Excel (*.xlsx)"));
        if (name.isEmpty())
            return false;
    }
    const TTab tab = CurrentTab();
    QString error;
    if (!ExportGridToBook(*Grid(tab), name, TabTitle(tab), &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

std::optional<TReportDocument> TOsfsForm::BuildTabReport()
{
    const TTab tab = CurrentTab();
    if (tab == OsbTab)
        return std::nullopt;
    QTableView* grid = Grid(tab);
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return std::nullopt;
    const QString org = SelectStr(QStringLiteral(
        "select ORG_NAME from PREFERENCES inner join ORGANIZATIONS on PRE_OUR_ORG_NO = ORG_NO"));
    QStringList title{org};
    const TOsfsCaptionState caption = CaptionState();
    if (tab == WsfTab) {
        const TWsfPrintHeader h = WsfPrintHeaderOf(caption);
        title << U("По складу: %1   По форме оплаты: %2").arg(h.Div, h.Pmt)
              << U("По врачу: %1   По кабинету: %2   По креслу: %3").arg(h.Doc, h.Cab, h.Pla)
              << U("За период с: %1 по: %2").arg(h.DateS, h.DateF);
    } else {
        title << BuildFilterCaption(caption);
    }
    std::vector<TListColumn> columns;
    const TSvoView view = SvoViewOf(Filter(), View2RB->isChecked());
    const TSvoMinimum minimum = SvoMinimumOf(Filter());
    const TFormatFn empty = [](const QVariant&, const QLocale&) { return QString(); };
    std::vector<QString> fields; // of each printed column
    for (const TPrintColumn& printed : PrintColumns(tab)) {
        const QString field = QLatin1String(printed.Field);
        int col = list->FindFieldIndex(field);
        if (col < 0)
            continue;
        // An empty title would take the grid's.
        QString header = *printed.Title ? U(printed.Title) : QStringLiteral(" ");
        TFormatFn format;
        Qt::Alignment align = Qt::AlignLeft;
        if (tab == SvoTab) {
            // An opening the sheet hides is left out of the print with its closing: a column with
            // neither title nor values only takes the room of the others. The receipts of a
            // holder and the consumption of a store, which the sheet hides too, print empty under
            // their titles. Where the sheet shows receipts and consumption beside no opening (no
            // division or holder filter), they print as shown.
            const bool storeHidden = !view.StoreOpen && (field == QLatin1String("WSF_DEBGIV") ||
                                                         field == QLatin1String("DIF_DEBGIV"));
            const bool onHandHidden = !view.OnHandOpen && (field == QLatin1String("WSF_GIVKRE") ||
                                                           field == QLatin1String("DIF_GIVKRE"));
            if (storeHidden || onHandHidden)
                continue;
            if ((!view.Deb && field == QLatin1String("SUM_DEB")) ||
                (!view.Kre && field == QLatin1String("SUM_KRE")))
                format = empty;
            // The first minimum column is the one of the filter that applies.
            if (field == QLatin1String("STUFF_MIN_DIV") && !minimum.MinColumn.isEmpty()) {
                col = list->FindFieldIndex(minimum.MinColumn);
                header = GetMes(minimum.HeaderMessage);
            }
        }
        // Each value as the screen shows it: its decimals, its alignment.
        if (!format) {
            TShownAs shown = ShownAs(grid, col);
            format = std::move(shown.Format);
            align = shown.Align;
        }
        columns.emplace_back(col, header, printed.Width, align, format);
        fields.push_back(field);
    }
    TPageSetup page;
    if (tab == WsfTab)
        page.Portrait().Margins(10);
    else
        page.Landscape().Margins(10);
    // The organisation as the title; the filters, one line each, in a band of their own below it.
    const QString head = title.takeFirst();
    TReport report =
        MakeListReport(grid->model(), head.isEmpty() ? TabTitle(tab) : head, columns, page);
    if (tab == SvoTab && ControlSumCB->isChecked())
        MarkSvoPrintRows(report, fields);
    if (tab == OsfTab)
        AddMovementSummary(report);
    title.removeAll(QString());
    if (!title.isEmpty())
        report.Title(10)
            .Child(5.0 * title.size() + 2)
            .Cell(0, report.Width(), title.join(u'\n'))
            .Bold();
    return report.Build();
}

void TOsfsForm::MarkSvoPrintRows(TReport& report, const std::vector<QString>& fields)
{
    const TOsfsFilter f = Filter();
    const auto marksOf = [this, f](int row) {
        const auto value = [this, row](const char* field) {
            return FSvo->Value(row, FSvo->FindFieldIndex(QLatin1String(field))).toDouble();
        };
        return SvoPrintMarksOf(f, {value("STUFF_MIN_DIV"), value("STUFF_MIN_DOC"),
                                   value("STUFF_MIN_CAB"), value("STUFF_MIN_PLA"),
                                   value("DIF_DEBGIV"), value("DIF_GIVKRE")});
    };
    // The detail band holds one field per printed column, in their order.
    const auto& cells = report.Detail(5).Elements();
    for (size_t i = 0; i < fields.size() && i < cells.size(); ++i) {
        auto* cell = dynamic_cast<TReportText*>(cells[i].get());
        const QString& field = fields[i];
        std::function<bool(const TSvoPrintMarks&)> marked;
        if (field == QLatin1String("STUFF_NAME"))
            marked = &TSvoPrintMarks::Name;
        else if (field == QLatin1String("DIF_DEBGIV"))
            marked = [](const TSvoPrintMarks& m) { return m.Store; };
        else if (field == QLatin1String("DIF_GIVKRE"))
            marked = [](const TSvoPrintMarks& m) { return m.OnHand; };
        if (!cell || !marked)
            continue;
        cell->ColorsBy(
            [marksOf, marked](const TReportContext& ctx) -> std::optional<TReportText::TColors> {
                if (!marked(marksOf(ctx.Row())))
                    return std::nullopt;
                return TReportText::TColors{Qt::white, Qt::red};
            });
    }
}

void TOsfsForm::AddMovementSummary(TReport& report)
{
    // The totals under the movements as the screen shows them (emptied figures print empty).
    TReportBand& band = report.Summary(34);
    band.Line(0, 0, report.Width(), 0);
    const auto text = [&band](double x, double y, double w, const QString& t, bool bold = false) {
        TReportText& cell = band.Text(QRectF(x, y, w, 5), t);
        if (bold)
            cell.Bold();
        return &cell;
    };
    const auto figure = [&band](double x, double y, const QLineEdit* e) {
        band.Text(QRectF(x, y, 25, 5), e->text()).Right();
    };
    text(0, 1, 60, U("Остаток на начало периода:"), true);
    text(62, 1, 15, U("Дата Н:"));
    text(77, 1, 25, Date1DBE->text());
    text(105, 1, 20, U("На складе:"));
    figure(125, 1, DebGiv1DBE);
    text(155, 1, 20, U("На руках:"));
    figure(175, 1, GivKre1DBE);
    text(0, 7, 60, U("Движение за период:"), true);
    text(62, 7, 25, U("Приход:"));
    text(92, 7, 25, U("Выдача:"));
    text(122, 7, 25, U("Расход:"));
    text(0, 13, 60, U("Кол-во:"));
    figure(62, 13, DebE);
    figure(92, 13, GivE);
    figure(122, 13, KreE);
    text(150, 13, 15, U("ед."));
    text(0, 19, 60, U("Стоимость:"));
    figure(62, 19, SunDebE);
    figure(92, 19, SunGivE);
    figure(122, 19, SunKreE);
    text(150, 19, 15, U("руб."));
    text(0, 26, 60, U("Остаток на конец периода:"), true);
    text(62, 26, 15, U("Дата К:"));
    text(77, 26, 25, Date2E->text());
    text(105, 26, 20, U("На складе:"));
    figure(125, 26, DebGiv2E);
    text(155, 26, 20, U("На руках:"));
    figure(175, 26, GivKre2E);
}

bool TOsfsForm::PrintCurrentTab(const QString& pdfFile)
{
    const std::optional<TReportDocument> doc = BuildTabReport();
    if (!doc)
        return false;
    if (!pdfFile.isEmpty())
        return doc->ExportPdf(pdfFile);
    doc->ShowPreview(this);
    return true;
}
