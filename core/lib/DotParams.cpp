/*
 * Turns a DOCTEMPLETS row into print parameters, and routes printing and template picking through
 * replaceable hooks. Lookup by key, the plain picker and an installed picker that calls
 * DotPickerParams share FromRow, so one path check covers them; they differ in the message numbers
 * that hold the orientation words. The hooks and the list of print requests are function-local
 * statics shared by the whole program. SelectDot prefers the installed picker and otherwise opens
 * a modal grid over the query.
 */
#include "core/lib/DotParams.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/FileStorage.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Counts the whole path, folder and slash included: a folder part of 60 characters leaves 140 for
// the stored name, and exactly 200 still passes.
constexpr int MaxTemplatePathLength = 200;

TRtfFilePrinter& Printer()
{
    static TRtfFilePrinter printer;
    return printer;
}

TDotPicker& Picker()
{
    static TDotPicker picker;
    return picker;
}

QList<TRtfPrintRequest>& Prints()
{
    static QList<TRtfPrintRequest> prints;
    return prints;
}

// Applies a DOCTEMPLETS row to the parameters; the orientation words are the messages given.
bool FromRow(TQuery& q, TDotParams& params, const QString& templatesDir, int portraitMes,
             int landscapeMes)
{
    const QString file = q.FieldByName(QStringLiteral("DOT_FILENAME")).AsString();
    if (file.isEmpty())
        return false;
    // The stored name stays inside the templates folder; a path too long for the template
    // routines is refused, never cut to another file's name.
    QString path;
    // A link inside the folder that leads out of it is no template of the folder either.
    if (!ConfinedPath(templatesDir, file, path, MaxTemplatePathLength) ||
        (QFileInfo::exists(path) && !PathInsideFolders(path, {templatesDir}))) {
        ShowWarning(QStringLiteral("Недопустимое имя файла шаблона: ") + file);
        return false;
    }
    // Nothing is written to the parameters before this point, so a refused row leaves the earlier
    // path, name, paper and orientation whole.
    params.Key = q.FieldByName(QStringLiteral("DOT_NO")).AsFloat();
    params.Path = path;
    params.Name = q.FieldByName(QStringLiteral("DOT_NAME")).AsString();
    const QString paper = q.FieldByName(QStringLiteral("DOT_PAPSIZE")).AsString().trimmed();
    if (paper == u"A3")
        params.PaperCode = 8;
    else if (paper == u"A4")
        params.PaperCode = 9;
    else if (paper == u"A5")
        params.PaperCode = 11;
    const QString orientation = q.FieldByName(QStringLiteral("DOT_ORIENTION")).AsString();
    // The words come from the message table, so a row matches only while its stored text equals
    // the message exactly.
    if (orientation == GetMes(portraitMes))
        params.Orientation = 0;
    else if (orientation == GetMes(landscapeMes))
        params.Orientation = 1;
    return true;
}

// The plain picker: every template with a file.
double PlainPicker(TDotParams& params, const QString& templatesDir)
{
    // The query is declared before the dialog and so outlives it; the model, a child of the
    // dialog, keeps working on this query until the dialog is destroyed.
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select DOT_NO, DOT_NAME, DOT_FILENAME, DOT_PAPSIZE, DOT_ORIENTION "
                            "from DOCTEMPLETS where DOT_FILENAME is not null order by DOT_NAME"));
    q.Open();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("DotSelForm"));
    dialog.setWindowTitle(QStringLiteral("Выбор шаблона"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QTableView(&dialog);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* model = new TQueryModel(&q, &dialog);
    model->SetColumnTitle(QStringLiteral("DOT_NAME"), QStringLiteral("Наименование"));
    model->SetColumnTitle(QStringLiteral("DOT_FILENAME"), QStringLiteral("Файл"));
    model->SetColumnTitle(QStringLiteral("DOT_PAPSIZE"), QStringLiteral("Формат"));
    model->SetColumnTitle(QStringLiteral("DOT_ORIENTION"), QStringLiteral("Ориентация"));
    model->AttachView(grid);
    // Hides DOT_NO, which must therefore stay first in the select.
    grid->setColumnHidden(0, true);
    layout->addWidget(grid);
    const TOkCancelButtons buttons = AddOkCancelRow(&dialog, layout);
    QObject::connect(buttons.Ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
    QObject::connect(grid, &QTableView::doubleClicked, &dialog, [&dialog] { dialog.done(1); });
    // Only OK and a double click end with 1. Cancel's 2, or any other way of closing, gives 0, as
    // does an empty list, where there is no row to read.
    if (ShowModal(&dialog) != 1 || q.IsEmpty())
        return 0;
    return FromRow(q, params, templatesDir, 740, 741) ? params.Key : 0;
}

} // namespace

bool GetDotParams(TDotParams& params, double key, const QString& templatesDir)
{
    params.Key = key;
    if (key == 0)
        return false;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select DOT_NO, DOT_NAME, DOT_FILENAME, DOT_PAPSIZE, DOT_ORIENTION "
                            "from DOCTEMPLETS where DOT_NO = :DotNo"));
    q.SetParam(QStringLiteral("DotNo"), key);
    q.Open();
    // The end test comes first, so an unknown key never reaches FromRow and shows no warning.
    return !q.Eof() && FromRow(q, params, templatesDir, 738, 739);
}

TRtfFilePrinter SetRtfFilePrinter(TRtfFilePrinter printer)
{
    // The previous hook goes back to the caller, who can install it again afterwards.
    TRtfFilePrinter previous = std::move(Printer());
    Printer() = std::move(printer);
    return previous;
}

void PrintRtfFile(const QString& fileName, int paperCode, int copies, int orientation)
{
    if (fileName.isEmpty()) {
        ShowMessage(GetMes(742));
        return;
    }
    const TRtfPrintRequest request{fileName, paperCode, copies, orientation};
    // The request is recorded before the printer runs, and also when one is installed, so the list
    // grows until ClearLastRtfPrints. The printer gets the local copy, which stays valid even if
    // it clears the list.
    Prints().append(request);
    if (Printer())
        Printer()(request);
}

const QList<TRtfPrintRequest>& LastRtfPrints()
{
    // This is the live list, not a snapshot: later prints and a clear show through the reference.
    return Prints();
}

void ClearLastRtfPrints()
{
    Prints().clear();
}

TDotPicker SetDotPicker(TDotPicker picker)
{
    TDotPicker previous = std::move(Picker());
    Picker() = std::move(picker);
    return previous;
}

bool DotPickerParams(TQuery& row, TDotParams& params, const QString& templatesDir)
{
    return FromRow(row, params, templatesDir, 740, 741);
}

double SelectDot(TDotParams& params, const QString& templatesDir)
{
    // An installed picker is not given templatesDir and has to know the folder itself.
    if (Picker())
        return Picker()(params);
    return PlainPicker(params, templatesDir);
}
