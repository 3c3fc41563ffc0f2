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
#include "core/ui/Dialogs.h"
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

using namespace OsfsFormParts;

bool TOsfsForm::ExportText(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(U("Экспорт в текстовый файл"), QString(),
                                      U("Текст (*.txt);;Все файлы (*)"));
        if (name.isEmpty())
            return false;
    }
    QString error;
    if (!ExportGridText(Grid(CurrentTab()), name, &error, TabTitle(CurrentTab()))) {
        ShowError(error);
        return false;
    }
    return true;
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
    std::vector<QString> fields; // of each printed column
    for (const auto& [field, head] : Columns(tab)) {
        int col = list->FindFieldIndex(field);
        if (col < 0)
            continue;
        QString header = head;
        TFormatFn format;
        if (tab == SvoTab) {
            // The print shows the columns the sheet shows, each with its title and its figures:
            // a column the view hides (an opening no filter gives, the receipts of a holder, the
            // consumption of a store) is left out, not printed empty.
            const bool hidden =
                (!view.StoreOpen &&
                 (field == QLatin1String("WSF_DEBGIV") || field == QLatin1String("DIF_DEBGIV"))) ||
                (!view.OnHandOpen &&
                 (field == QLatin1String("WSF_GIVKRE") || field == QLatin1String("DIF_GIVKRE"))) ||
                (!view.Deb && field == QLatin1String("SUM_DEB")) ||
                (!view.Kre && field == QLatin1String("SUM_KRE"));
            if (hidden)
                continue;
            if (field == QLatin1String("STUFF_NO") || field == QLatin1String("DIF_DEBKRE"))
                continue;
            // The first minimum column is the one of the filter that applies.
            if (field == QLatin1String("STUFF_MIN_DIV") && !minimum.MinColumn.isEmpty()) {
                col = list->FindFieldIndex(minimum.MinColumn);
                header = GetMes(minimum.HeaderMessage);
            }
        }
        if (tab == WsfTab && field == QLatin1String("CUR_DENOTE"))
            header = U("Вал");
        // The material's name gets the room a name needs, a date the room of "31.12.2026"; the
        // figures share what is left.
        const double width = field == QLatin1String("STUFF_NAME")  ? 60
                             : field == QLatin1String("SNAP_DATE") ? 22
                                                                   : 0;
        columns.emplace_back(col, header, width, Qt::AlignLeft, format);
        fields.push_back(field);
    }
    if (tab == WsfTab)
        columns.emplace_back(list->FindFieldIndex(QStringLiteral("WSF_CALC_SUM")), U("Всего"), 0,
                             Qt::AlignRight, TFormatFn{});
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
