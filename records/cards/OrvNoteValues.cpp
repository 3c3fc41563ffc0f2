// The entry editor's values: the value table and the commands on the values of the entry.
#include "records/cards/NoteParts.h"
#include "records/cards/OrvNote.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/FileStorage.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/lib/TemplateFields.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/Guarded.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PdfView.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "pictures/StylerForm.h"
#include "records/cards/NotesData.h"
#include "records/cards/ScannerForm.h"
#include "records/exams/LabsData.h"
#include "records/storage/FilsData.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

using namespace NoteParts;

// --- the value table
// ---------------------------------------------------------------------------------

TValueTableModel::TValueTableModel(TQueryModel* source, QObject* parent)
    : QIdentityProxyModel(parent)
{
    // The proxy maps rows and columns one to one to the query model, so a row or column number
    // means the same in both.
    setSourceModel(source);
}

// Walks the query's fields and compares names without regard to case, so the number follows the
// fields the query has now. Gives -1 when the source is no TQueryModel, has no query, or lacks the
// field; a caller must test for that before it builds an index.
int TValueTableModel::Column(const char* field) const
{
    auto* model = qobject_cast<TQueryModel*>(sourceModel());
    if (!model || !model->Query())
        return -1;
    TQuery* q = model->Query();
    for (int i = 0; i < q->FieldCount(); ++i)
        if (q->FieldName(i).compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Asks the source model under EditRole and so passes by the texts that data() puts in for display;
// the range test and the type test need the stored values. An unknown field gives an empty
// QVariant, which toInt() turns into 0.
QVariant TValueTableModel::Raw(int row, const char* field) const
{
    const int column = Column(field);
    return column < 0 ? QVariant()
                      : sourceModel()->data(sourceModel()->index(row, column), Qt::EditRole);
}

// Gathers the type, the value and both limits of the row for ValueOutOfRange; data() uses the
// answer to tint the row.
bool TValueTableModel::OutOfRange(int row) const
{
    return ValueOutOfRange(Raw(row, "PAS_TYPE").toInt(), Raw(row, "OPA_PAS_OD"),
                           Raw(row, "PAS_VALMIN"), Raw(row, "PAS_VALMAX"));
}

// Replaces the text of two columns and sets colour and font by row; whatever it does not handle
// falls through to the source model.
QVariant TValueTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int type = Raw(index.row(), "PAS_TYPE").toInt();
    if (role == Qt::DisplayRole) {
        // The cell's text is put together from the type and three fields of the row, so the
        // OPA_PAS_TEXT column can show a value that is kept in another field.
        if (index.column() == Column("OPA_PAS_TEXT"))
            return ValueText(type, Raw(index.row(), "OPA_PAS_TEXT"), Raw(index.row(), "OPA_PAS_OD"),
                             Raw(index.row(), "OPA_VALDATE"));
        if (index.column() == Column("PAS_TYPE"))
            return PasTypeCalc(type);
    }
    // The column is not looked at, so the whole row is tinted and not just the value's cell.
    if (role == Qt::BackgroundRole && OutOfRange(index.row()))
        return QColor(255, 191, 191);
    if (role == Qt::FontRole && (type == 0 || type == -1)) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return QIdentityProxyModel::data(index, role);
}

// Ties the grid's current row and the query's current record together in both directions. The
// proxy belongs to the grid. setModel() must come before the first connect, because it gives the
// grid a new selection model; setting another model later would leave that one without the
// connection.
TValueTableModel* AttachValueGrid(QTableView* grid, TQueryModel* source)
{
    auto* proxy = new TValueTableModel(source, grid);
    grid->setModel(proxy);
    TQuery* query = source->Query();
    // Shared by both lambdas, so it outlives this function. Each side sets it while it moves the
    // other, which stops a move from coming back as a new one: grid to query, query to grid, and
    // so on.
    auto syncing = std::make_shared<bool>(false);
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [query, syncing](const QModelIndex& current) {
                         if (*syncing || !query->Active() || !current.isValid())
                             return;
                         *syncing = true;
                         // Grid rows count from 0 and records from 1, so row 0 is record 1.
                         query->SetRecNo(current.row() + 1);
                         *syncing = false;
                     });
    QObject::connect(query, &TQuery::CurrentChanged, grid, [grid, proxy, syncing](int row) {
        // A row the proxy does not hold is ignored, as there would be no valid index to select.
        if (*syncing || row < 0 || row >= proxy->rowCount())
            return;
        *syncing = true;
        // Keeps the user in the same column while the row changes; a negative column, as with no
        // current cell, becomes column 0.
        grid->setCurrentIndex(proxy->index(row, std::max(CurrentCellColumn(grid), 0)));
        *syncing = false;
    });
    return proxy;
}

// --- values --------------------------------------------------------------------------------------

void TOrvNoteForm::InitRefreshOpa()
{
    // The commands below call this after a change to bring the table in line with the database.
    Guarded([this] {
        // Must be read before the list is reopened, since it comes from the current row. After the
        // reopening it serves to find the same row again; 0 means there was none.
        const double key = CurrentOpaNo();
        OpenList(*FOpa, OpaListSql(NoteNo()));
        if (key != 0)
            FOpa->Locate(QStringLiteral("OPA_NO"), key);
        auto* proxy = qobject_cast<TValueTableModel*>(OpaG->model());
        ShowValueTable(OpaG, FOpaModel, proxy);
        OpaL->setText(PliE->text() + QStringLiteral(" - ") + QString::number(FOpa->RecordCount()));
        return true;
    });
}

// The key of the current row, or 0 when the list is closed or empty. The commands take 0 as
// "nothing selected" and leave.
double TOrvNoteForm::CurrentOpaNo()
{
    return FOpa->Active() && !FOpa->IsEmpty()
               ? FOpa->FieldByName(QStringLiteral("OPA_NO")).AsFloat()
               : 0;
}

// With the table box unchecked the work goes to PasBtnClick. Otherwise the user picks a form, the
// entry takes it over, and after a confirmation its rows are filled from the template.
void TOrvNoteForm::OpaFillClick()
{
    if (FLocked)
        return;
    if (!TableCB->isChecked()) {
        PasBtnClick();
        return;
    }
    TLibPickRequest request{TLibPicker::Pli};
    const TLibPickResult r = LibPickers().Pick(request);
    if (!r.Ok)
        return;
    TQuery& udi = Udi();
    const double pliNo = r.Number(QStringLiteral("PLI_NO"));
    // The form is put into the entry before the question below. Answering No therefore keeps the
    // chosen form and leaves the table's rows as they are.
    udi.FieldByName(QStringLiteral("NOTE_PLI_NO")).SetValue(pliNo);
    // Only a blank title takes the form's name; one the user typed stays.
    if (TitleE->text().trimmed().isEmpty())
        TitleE->setText(r.Text(QStringLiteral("PLI_NAME")));
    PliE->setText(r.Text(QStringLiteral("PLI_NAME")));
    Binder().Store();
    MarkChanged();
    // The warning that the table will be cleared is put before the question only when there are
    // rows to lose.
    const bool hasRows = FOpa->Active() && !FOpa->IsEmpty();
    if (!AskYesNo((hasRows ? QStringLiteral("Содержание таблицы будет полностью очищено и "
                                            "заменено на новое. ")
                           : QString()) +
                  QStringLiteral("Добавить в таблицу поля по образцу выбранной формы Karvelin?")))
        return;
    // The rows are filled under the entry's number, so a failed store ends the command here.
    if (!StoreAndContinue())
        return;
    const QDate date = udi.FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime().date();
    if (FillOrdPasFromTemplate(false, pliNo, NoteNo(),
                               udi.FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(),
                               udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat(), date)) {
        InitRefreshOpa();
        ImpExcelBtn->setEnabled(true);
        OpaImpItem->setEnabled(true);
    }
}

bool TOrvNoteForm::OpaInsClick()
{
    if (FLocked)
        return false;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    // The value editor commits at its OK: the entry is stored first, so that the commit keeps the
    // entry with its value (and the entry's Cancel removes both).
    if (!r.Ok || !StoreAndContinue())
        return false;
    TUdiDM* dm = UdiDM();
    // The parameter and the entry reach the new value through these two fields of the data module,
    // so they must be set before the insert.
    dm->NewPasNo = r.Number(QStringLiteral("PAS_NO"));
    dm->NewOpaNoteNo = NoteNo();
    const bool stored = Guarded([&] {
        return InsertViaForm(dm->Query(QLatin1String(kUdiOpa)), nullptr,
                             dm->Sequence(QLatin1String(kUdiOpa)), QStringLiteral("OPA_NO"),
                             EditorOf<TOpaForm>(), dm->Database());
    });
    // Cleared whether or not a value was stored, so that a later insert does not pick up this
    // parameter and entry.
    dm->NewPasNo = dm->NewOpaNoteNo = 0;
    InitRefreshOpa();
    if (stored)
        MarkChanged();
    return stored;
}

bool TOrvNoteForm::OpaUpdClick()
{
    const double key = CurrentOpaNo();
    if (key == 0 || FLocked)
        return false;
    TUdiDM* dm = UdiDM();
    const bool stored = Guarded([&] {
        return UpdateViaFormKey(dm->Query(QLatin1String(kUdiOpa)), nullptr, dm->Database(),
                                QStringLiteral("OPA_NO"), EditorOf<TOpaForm>(), key);
    });
    InitRefreshOpa();
    if (stored)
        MarkChanged();
    return stored;
}

// The tests run left to right: with no row or a locked entry the user is not even asked.
bool TOrvNoteForm::OpaDelClick()
{
    const double key = CurrentOpaNo();
    if (key == 0 || FLocked || !AskYesNo(QStringLiteral("Удалить запись?")))
        return false;
    const bool done = Guarded([&] {
        ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NO = :No"),
                    {{QStringLiteral("No"), key}});
        return true;
    });
    InitRefreshOpa();
    if (done)
        MarkChanged();
    return done;
}

// Loads the values of the entry from a workbook. A given name skips the file dialog, but the
// confirmation is still asked.
bool TOrvNoteForm::ImportValuesFromExcel(const QString& given)
{
    // Without a chosen form there is nothing to import into.
    if (FLocked || Udi().FieldByName(QStringLiteral("NOTE_PLI_NO")).AsFloat() == 0)
        return false;
    const QString importDir = ImportFolder();
    const QString fileName =
        !given.isEmpty() ? given
                         : Dialogs().OpenFileName(QStringLiteral("Импорт из MS Excel"), importDir,
                                                  QStringLiteral("Книги Excel (*.xlsx *.xls);;Все "
                                                                 "файлы (*)"));
    // An empty name means the file dialog was cancelled, and then the question is skipped.
    if (fileName.isEmpty() ||
        !AskYesNo(QStringLiteral("Импортировать значения параметров из файла ") + fileName +
                  u'?')) {
        InitRefreshOpa();
        return false;
    }
    TSheetData sheet;
    QString error;
    if (!ReadSheet(fileName, QStringLiteral("Sheet1"), sheet, &error)) {
        ShowError(error);
        return false;
    }
    const TImportReport report = Guarded([&] { return ImportValuesFromSheet(NoteNo(), sheet); });
    InitRefreshOpa();
    QString text = QStringLiteral("Импортировано значений: %1.").arg(report.Written);
    if (report.SkippedNoCell > 0)
        text += QStringLiteral("\nПропущено строк формы без ячейки Excel: %1.")
                    .arg(report.SkippedNoCell);
    if (!report.Errors.isEmpty())
        text += QStringLiteral("\nНе импортированы:\n") + report.Errors.join(u'\n');
    // Errors do not undo the count: with 5 values written and 2 errors the user gets a warning,
    // the entry is marked changed and the result is true.
    if (report.Errors.isEmpty())
        ShowMessage(text);
    else
        ShowWarning(text);
    if (report.Written > 0)
        MarkChanged();
    return report.Written > 0;
}

bool TOrvNoteForm::ExportValuesToExcel(const QString& given)
{
    // The general list export: the report template's sheet from row 5, opened when written.
    return ExportGridToExcel(*OpaG, QStringLiteral("Отчет Excel.xls"), 5, DocumentsFolder(), given);
}
