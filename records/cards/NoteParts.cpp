// What the card entry editors share: small widgets, names, lists, the rich text's copy and the
// value table's look.
#include "records/cards/NoteParts.h"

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

namespace NoteParts {

// The object name is how the widget can be looked up later, so a renamed one must be renamed at
// its lookups too.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Rows are selected whole and several at once, and cells cannot be edited in place, so a value
// changes through other code and not by typing into the grid.
QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Works in two steps, collecting the names and then typing them, so a cancelled picker or an empty
// choice leaves the text and its selection untouched.
bool InsertChosenStuff(QTextEdit* editor)
{
    TLibPickRequest request{TLibPicker::Stuff};
    request.Caption = QStringLiteral("Препараты");
    request.ListCaption = QStringLiteral("Препараты и материалы");
    request.ClickChooses = false; // several may be selected
    const TLibPickResult r = LibPickers().Pick(request);
    if (!r.Ok)
        return false;
    // Every selected material (STUFF_NAMES), or the one chosen.
    QStringList names = r.Values.value(QStringLiteral("STUFF_NAMES")).toStringList();
    // The list of names is preferred; the single name serves only when that list is empty, so a
    // material reported in both places is not typed twice.
    if (names.isEmpty() && !r.Text(QStringLiteral("STUFF_NAME")).isEmpty())
        names << r.Text(QStringLiteral("STUFF_NAME"));
    QString text;
    for (const QString& name : std::as_const(names))
        text += name + QStringLiteral(", ");
    if (text.isEmpty())
        return false;
    // One insertText call makes the whole list one undo step, and it replaces whatever is selected
    // in the editor. Two materials A and B give "A, B, " with the separator kept at the end for
    // further typing.
    editor->textCursor().insertText(text);
    return true;
}

QString PersonName(double perNo)
{
    // Key 0 stands for no person and gives an empty name without a query.
    if (perNo == 0)
        return {};
    return SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                     {{QStringLiteral("No"), perNo}});
}

// The query object is reused between lists, so it is closed before its text changes, and the
// parameters are set after SetSql because they belong to the new text.
void OpenList(TQuery& q, const TSqlText& text)
{
    q.Close();
    q.SetSql(text.Sql);
    for (auto it = text.Params.begin(); it != text.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

bool SaveRichCopy(TRichEditor* editor, const QString& title, const QString& given)
{
    QString fileName = given;
    // Without a preset module the dialog is offered the bare file name, with no folder. The title
    // is trimmed first, so " Осмотр " proposes "Осмотр - копия.rtf".
    if (fileName.isEmpty()) {
        const QString folder = PreDM() ? PreDM()->TemplatesDir : QString();
        const QString proposed = title.trimmed() + QStringLiteral(" - копия.rtf");
        fileName = Dialogs().SaveFileName(
            QStringLiteral("Сохранить как"),
            folder.isEmpty() ? proposed : QDir(folder).filePath(proposed),
            QStringLiteral("Rich Text Format Files (*.rtf);;RichView Format Files (*.rvf)"));
    }
    // A cancelled dialog leaves the name empty, and the function returns false before anything is
    // written; otherwise the result is that of the save itself.
    return !fileName.isEmpty() && editor->SaveRtfFile(fileName);
}

// Call it with the query open, since the columns are taken from the query's fields. The proxy
// pointer is passed by reference: it starts null, is filled on the first call and is reused
// afterwards, so the grid is not given a second proxy.
void ShowValueTable(QTableView* grid, TQueryModel* source, TValueTableModel*& proxy)
{
    if (!proxy)
        proxy = AttachValueGrid(grid, source);
    static const char* const hidden[] = {"OPA_NO",     "OPA_CODE",    "OPA_EPA_NO", "OPA_PAS_OD",
                                         "OPA_PAS_OS", "OPA_VALDATE", "PAS_COLOR",  "PIL_NO",
                                         "PIL_C1",     "PIL_C2",      "PIL_CX",     "PAS_CODE"};
    TQuery* q = source->Query();
    // The index of a query field is used directly as the grid's column number, so the proxy has to
    // keep the columns in the order of the query.
    for (int i = 0; i < q->FieldCount(); ++i) {
        bool hide = false;
        for (const char* h : hidden)
            hide = hide || q->FieldName(i).compare(QLatin1String(h), Qt::CaseInsensitive) == 0;
        // Set for shown columns as well as hidden ones, so a column hidden under an earlier field
        // order comes back. Names are compared without case, since engines differ in the case they
        // report.
        grid->setColumnHidden(i, hide);
    }
}

// Titles go by field name and not by position, so the select list may be reordered without
// touching them; a field renamed there must be renamed here.
void TitleValueColumns(TQueryModel* model)
{
    model->SetColumnTitle(QStringLiteral("PIL_ROW"), QStringLiteral("Код"));
    model->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Параметр"));
    model->SetColumnTitle(QStringLiteral("OPA_PAS_TEXT"), QStringLiteral("Знач"));
    model->SetColumnTitle(QStringLiteral("PAS_VALMIN"), QStringLiteral("Min"));
    model->SetColumnTitle(QStringLiteral("PAS_VALMAX"), QStringLiteral("Max"));
    model->SetColumnTitle(QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед."));
    model->SetColumnTitle(QStringLiteral("PAS_TYPE"), QStringLiteral("Тип"));
    model->SetColumnTitle(QStringLiteral("EPA_ROW"), QStringLiteral("Стр Ex"));
    model->SetColumnTitle(QStringLiteral("EPA_COL"), QStringLiteral("Ст Ex"));
    model->SetColumnTitle(QStringLiteral("PAS_NO"), QStringLiteral("ID"));
}

void AddEntryButtons(TEditorForm* form, QBoxLayout* layout, const QString& cancelText,
                     QPushButton*& ok, QPushButton*& cancel)
{
    const TOkCancelButtons buttons = AddOkCancelRow(form, layout);
    ok = buttons.Ok;
    cancel = buttons.Cancel;
    if (!cancelText.isEmpty())
        cancel->setText(cancelText);
    QObject::connect(ok, &QPushButton::clicked, form, &TEditorForm::OKBtnClick);
    // The result 2 differs from Qt's own Rejected (0) and Accepted (1), so a form's done() can
    // tell this button from other ways of closing. The form is also the connection's context,
    // which ends the connection with it.
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->done(2); });
}

void FillDateAndAuthor(TQuery& udi)
{
    // The date is stored at midnight, so entries made on one day compare equal by date whatever
    // the hour. A date already present is kept.
    if (udi.FieldByName(QStringLiteral("NOTE_DATE")).IsNull())
        udi.FieldByName(QStringLiteral("NOTE_DATE"))
            .SetValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // An empty author is recognised by the key 0; an author already set is not replaced by the
    // current user.
    if (udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat() == 0)
        udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(MainState().UserPerNo);
}

int ShowParameter(double pasNo, QLineEdit* nameEdit)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PAS_NAME, PAS_TYPE from PARAMETERS where PAS_NO = :No"));
    q.SetParam(QStringLiteral("No"), pasNo);
    q.Open();
    // An unknown parameter clears the edit, so the name of the one shown before does not stay
    // beside the new key.
    nameEdit->setText(q.IsEmpty() ? QString()
                                  : q.FieldByName(QStringLiteral("PAS_NAME")).AsString());
    // -99 lies outside the types in use (-1 to 4), so the caller can tell a missing parameter from
    // one of type 0.
    return q.IsEmpty() ? -99 : q.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
}

QString ChosenTemplateFile(const QString& given, const QString& caption, const QString& filter)
{
    if (!given.isEmpty())
        return given;
    return Dialogs().OpenFileName(caption, PreDM() ? PreDM()->TemplatesDir : QString(), filter);
}

bool RtfFileChosen(const QString& fileName)
{
    // Only the extension after the last dot is looked at, in either case: "a.b.Rtf" passes and
    // "a.rtf.txt" does not. The content is not examined.
    if (QFileInfo(fileName).suffix().toUpper() == QLatin1String("RTF"))
        return true;
    ShowWarning(QStringLiteral("Выбранный файл не является файлом формата RTF."));
    return false;
}

bool ReadRichFile(const QString& fileName, QTextDocument* doc)
{
    QFile file(fileName);
    // On failure the document is left as it was, and the user has already been told, so the caller
    // need not warn again.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не могу открыть файл ") + fileName);
        return false;
    }
    BlobToRichText(file.readAll(), doc);
    return true;
}

void AppendDocument(QTextEdit* editor, const QTextDocument& doc)
{
    // A cursor of its own is used instead of the editor's, so text the user has selected is not
    // replaced by the insertion.
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertFragment(QTextDocumentFragment(&doc));
}

} // namespace NoteParts
