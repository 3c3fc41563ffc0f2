/*
 * Shows a tree of document folders beside a list of documents with a text preview, and lets the
 * user edit, link and move both. Filters, the navigator's choice and the current folder are
 * gathered into a state struct, turned into SQL, and reopened into FTabDtlQuery for the folders or
 * FTabQuery for the documents, whose current row drives the preview. FCurrent, the current folder,
 * is shared by most commands, so it has to be set before the list is refreshed. FLoading marks
 * node changes made by code, so that they are not taken for renames by the user. TDotListForm is
 * the dialog for one folder row and edits a query lent to it by TDotsForm.
 */
#include "records/documents/Dots.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"
#include "records/documents/Dot.h"
#include "records/documents/DotsData.h"
#include "records/editor/KVEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace {

// Holds a folder's record as a QVariantMap on column 0 of its node. A placeholder node has nothing
// under this role, which tells it from a real folder that happens to have the same text.
constexpr int RecordRole = Qt::UserRole + 1;
// Text of the dummy child given to a folder whose subfolders are not read yet. It is both written
// and compared through this constant, so a change here stays consistent.
const QString kPlaceholder = QStringLiteral("New Item");
// Marks a drag as coming from the document grid. The payload itself is not read: the drop handler
// takes the documents from the grid's selection.
const QString kDotsMime = QStringLiteral("application/x-karvelin-dots");

// Runs the work and shows the text of a std::exception as an error message. The exception ends
// here, so the caller carries on after a failure; where the outcome matters, the work sets a local
// flag as its last step and the caller tests that flag.
template <typename F> void Guarded(F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Yes is the default button, so Enter confirms, deletions included. An answer other than Yes
// counts as a refusal.
bool Ask(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

// A folder and the navigator's current project, for a change of the one in the other: false, with
// its message, when either is missing.
bool HaveFolderAndProject(double folder, const QString& noFolder)
{
    // The folder is checked first, so when both are missing the user sees the folder message
    // alone.
    if (folder == 0) {
        ShowMessage(noFolder);
        return false;
    }
    if (NavigatorState().CurCntNo == 0) {
        ShowMessage(QStringLiteral("Список проектов пуст."));
        return false;
    }
    return true;
}

// The grid of the documents: rows are dragged onto the tree.
class TDotGrid : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    // Replaces the default drag, which would carry the model's own data, with one that carries
    // just the marker format. The drag takes ownership of the mime data, and Qt disposes of the
    // drag object after exec(), so neither is deleted here. The action is a copy: the rows stay in
    // the grid.
    void startDrag(Qt::DropActions) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kDotsMime, "rows");
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }
};

} // namespace

// --- TDotListForm --------------------------------------------------------------------------------

TDotListForm::TDotListForm(TQuery& udi, QWidget* parent) : TEditorForm(parent), FUdi(udi)
{
    setObjectName(QStringLiteral("DotListForm"));
    setWindowTitle(QStringLiteral("Папка"));
    // Builds one line edit under the given object name. The read-only ones show the key or names
    // looked up elsewhere and are filled by hand in showEvent, not through the binder.
    auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    IdE = edit("IdE", true);
    NameE = edit("NameE", false);
    CodeE = edit("CodeE", false);
    DivE = edit("DivE", true);
    CabCodeE = edit("CabCodeE", true);
    CabNameE = edit("CabNameE", true);
    CabBtn = new QPushButton(QStringLiteral("Справочник отделений"), this);
    CabBtn->setObjectName(QStringLiteral("CabBtn"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ID:"), IdE);
    form->addRow(QStringLiteral("Наименование:"), NameE);
    form->addRow(QStringLiteral("Код:"), CodeE);
    auto* address = new QGroupBox(QStringLiteral("Адресация"), this);
    auto* af = new QFormLayout(address);
    af->addRow(QStringLiteral("Подразделение:"), DivE);
    auto* cab = new QHBoxLayout;
    cab->addWidget(CabCodeE);
    cab->addWidget(CabNameE, 1);
    af->addRow(QStringLiteral("Кабинет:"), cab);
    af->addRow(CabBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(address);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("&Отмена"));
    // Name and code are the two edits tied to dataset fields. The division and the cabinet are
    // written to FUdi directly, because the edits show their names while the row stores their
    // numbers.
    Binder()
        .Bind(NameE, &FUdi, QStringLiteral("DTL_NAME"))
        .Bind(CodeE, &FUdi, QStringLiteral("DTL_CODE"));
    connect(OKBtn, &QPushButton::clicked, this, &TDotListForm::OKBtnClick);
    // Cancelling also goes through the overridden done(), so Result is filled on this way out too.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet});
        if (!r.Ok)
            return;
        // The picker's keys lack the table's prefix: DIS_NO goes into DTL_DIS_NO, DIV_NO into
        // DTL_DIV_NO. A key absent from the result leaves its field as it was, whereas DTL_CAB_NO
        // below is written after each confirmed pick.
        for (const char* f : {"DIS_NO", "DIV_NO", "DIP_NO"})
            if (r.Values.contains(QString::fromLatin1(f)))
                FUdi.FieldByName(QStringLiteral("DTL_") + QString::fromLatin1(f))
                    .SetValue(r.Values.value(QString::fromLatin1(f)));
        FUdi.FieldByName(QStringLiteral("DTL_CAB_NO"))
            .SetValue(r.Values.value(QStringLiteral("CAB_NO")));
        CabCodeE->setText(r.Text(QStringLiteral("CAB_CODE")));
        CabNameE->setText(r.Text(QStringLiteral("CAB_NAME")));
        // The cabinet edits are filled by code and have no binding, so the change is reported to
        // the form by hand.
        SetChanged(true);
    });
    resize(460, 260);
    LocalizeForm(this);
}

void TDotListForm::showEvent(QShowEvent* event)
{
    // Defaults for a new folder: its parent, no children yet, and the navigator's division. They
    // are written before the lookups below, so the division name shown already belongs to the new
    // value. NewParent and NewDivNo therefore have to be set before the dialog is shown.
    if (Tag == 1) {
        FUdi.FieldByName(QStringLiteral("DTL_DTL_NO")).SetValue(NewParent);
        FUdi.FieldByName(QStringLiteral("DTL_CHILDS")).SetValue(0);
        FUdi.FieldByName(QStringLiteral("DTL_DIV_NO")).SetValue(NewDivNo);
    }
    TEditorForm::showEvent(event);
    IdE->setText(FUdi.FieldByName(QStringLiteral("DTL_NO")).AsString());
    QString divName, schStr, cabName;
    // Without the library module both names stay empty and the dialog still opens.
    if (TLibDM* lib = LibDM()) {
        lib->GetDivByNo(nullptr, schStr, divName,
                        FUdi.FieldByName(QStringLiteral("DTL_DIV_NO")).AsFloat());
        lib->GetCabByNo(CabCodeE, cabName,
                        FUdi.FieldByName(QStringLiteral("DTL_CAB_NO")).AsFloat());
    }
    DivE->setText(divName);
    CabNameE->setText(cabName);
    NameE->setFocus();
}

// Spaces alone do not count as a name. The trim serves this test only; the text in the edit is
// left as typed.
bool TDotListForm::Validate()
{
    if (!NameE->text().trimmed().isEmpty())
        return true;
    ShowMessage(QStringLiteral("Введите наименование. Для отказа от ввода нажмите <Отмена>"));
    return false;
}

// Copies the row's keys and the edits' texts into Result before the base class closes the dialog,
// whatever the result code is.
void TDotListForm::done(int result)
{
    Result.DTL_NO = FUdi.FieldByName(QStringLiteral("DTL_NO")).AsFloat();
    Result.DTL_DTL_NO = FUdi.FieldByName(QStringLiteral("DTL_DTL_NO")).AsFloat();
    Result.DTL_CODE = CodeE->text();
    Result.DTL_NAME = NameE->text();
    TEditorForm::done(result);
}

// --- TDotsForm -----------------------------------------------------------------------------------

TDotsForm::TDotsForm(QWidget* parent)
    : QWidget(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FTabDtlQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FUdiDtlQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DotsForm"));
    setWindowTitle(QStringLiteral("Документы"));
    // Closing the window destroys it together with its queries, so no pointer to the form may be
    // kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Holds one folder row at a time, picked by its key. AddFolder and EditFolder lend this query
    // to the dialog; the tree is read through FTabDtlQuery, so editing a row does not disturb the
    // level that was read.
    FUdiDtlQuery->SetSql(QStringLiteral("select * from DOTLISTS where DTL_NO= :UdiNo"));
    FUdiDtlQuery->SetUpdateTable(QStringLiteral("DOTLISTS"), QStringLiteral("DTL_NO"));

    // Folders.
    auto* treePanel = new QWidget(this);
    auto* tl = new QVBoxLayout(treePanel);
    tl->setContentsMargins(0, 0, 0, 0);
    LisP = new QLabel(QStringLiteral("Папки"), treePanel);
    LisP->setObjectName(QStringLiteral("LisP"));
    ByE = new QLabel(QStringLiteral("Все"), treePanel);
    ByE->setObjectName(QStringLiteral("ByE"));
    auto* treeBar = new QToolBar(treePanel);
    treeBar->setIconSize(QSize(16, 16));
    TreeView = new QTreeWidget(treePanel);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setSortingEnabled(true);
    TreeView->sortByColumn(0, Qt::AscendingOrder);
    // Inline renaming starts from the edit key alone, because a double click is taken by the
    // folder dialog.
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView->setAcceptDrops(true);
    TreeView->viewport()->setAcceptDrops(true);
    TreeView->setDragEnabled(true);
    // A scroll area's drag and drop events arrive at its viewport, so the filter has to sit there
    // and not on the tree itself.
    TreeView->viewport()->installEventFilter(this);
    TreeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    tl->addWidget(LisP);
    tl->addWidget(ByE);
    tl->addWidget(treeBar);
    tl->addWidget(TreeView, 1);

    // Documents.
    auto* listPanel = new QWidget(this);
    auto* ll = new QVBoxLayout(listPanel);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* filters = new QHBoxLayout;
    SchE = new QLineEdit(listPanel);
    SchE->setObjectName(QStringLiteral("SchE"));
    QTypeCB = new QComboBox(listPanel);
    QTypeCB->setObjectName(QStringLiteral("QTypeCB"));
    // The order of these items is part of the search: InitRefreshDot passes on the index, 0 for
    // code and 1 for name, and not the text.
    QTypeCB->addItems({QStringLiteral("по коду"), QStringLiteral("по наименованию")});
    QTypeCB->setCurrentIndex(1);
    ComRB = NamedRadioButton(listPanel, "ComRB", QStringLiteral("Общие"));
    PriRB = NamedRadioButton(listPanel, "PriRB", QStringLiteral("Частные"));
    TemRB = NamedRadioButton(listPanel, "TemRB", QStringLiteral("Шаблоны"));
    DocRB = NamedRadioButton(listPanel, "DocRB", QStringLiteral("Документы"));
    AllRB = NamedRadioButton(listPanel, "AllRB", QStringLiteral("Все"));
    QWidget* owners = ButtonPanel(listPanel, {ComRB, PriRB});
    QWidget* kinds = ButtonPanel(listPanel, {TemRB, DocRB, AllRB});
    // Checked once each group has its own panel: siblings exclude each other.
    ComRB->setChecked(true);
    AllRB->setChecked(true);
    auto* schBtn =
        new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QString(), listPanel);
    schBtn->setObjectName(QStringLiteral("SchBtn"));
    schBtn->setToolTip(QStringLiteral("Обновить списки"));
    filters->addWidget(SchE, 1);
    filters->addWidget(QTypeCB);
    filters->addWidget(schBtn);
    filters->addWidget(owners);
    filters->addWidget(kinds);
    auto* filters2 = new QHBoxLayout;
    ByLisCB = new QCheckBox(QStringLiteral("Папка:"), listPanel);
    ByLisCB->setObjectName(QStringLiteral("ByLisCB"));
    DotE = new QLineEdit(listPanel);
    DotE->setObjectName(QStringLiteral("DotE"));
    DotE->setReadOnly(true);
    ByDateCB = new QCheckBox(QStringLiteral("За период с:"), listPanel);
    ByDateCB->setObjectName(QStringLiteral("ByDateCB"));
    // The period starts as the last week: on 15 March it runs from 08.03 to 15.03. It has no
    // effect on the list until ByDateCB is ticked.
    DateSE = new QLineEdit(QDate::currentDate().addDays(-7).toString(QStringLiteral("dd.MM.yyyy")),
                           listPanel);
    DateSE->setObjectName(QStringLiteral("DateSE"));
    DateFE = new QLineEdit(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), listPanel);
    DateFE->setObjectName(QStringLiteral("DateFE"));
    // The mask keeps the dots in place but accepts blanks and impossible numbers. Such a text, for
    // example 31.02.2024, becomes an invalid QDate when InitRefreshDot parses it.
    for (QLineEdit* e : {DateSE, DateFE})
        e->setInputMask(QStringLiteral("99.99.9999;_"));
    auto* dateSBtn = new QPushButton(QStringLiteral("..."), listPanel);
    dateSBtn->setObjectName(QStringLiteral("DateSEBtn"));
    dateSBtn->setToolTip(QStringLiteral("Календарь"));
    auto* dateFBtn = new QPushButton(QStringLiteral("..."), listPanel);
    dateFBtn->setObjectName(QStringLiteral("DateFEBtn"));
    dateFBtn->setToolTip(QStringLiteral("Календарь"));
    for (QPushButton* b : {dateSBtn, dateFBtn})
        b->setFixedWidth(28);
    filters2->addWidget(ByLisCB);
    filters2->addWidget(DotE, 1);
    filters2->addWidget(ByDateCB);
    filters2->addWidget(DateSE);
    filters2->addWidget(dateSBtn);
    filters2->addWidget(new QLabel(QStringLiteral("по:"), listPanel));
    filters2->addWidget(DateFE);
    filters2->addWidget(dateFBtn);
    auto* docBar = new QToolBar(listPanel);
    docBar->setIconSize(QSize(16, 16));
    DotP = new QLabel(QStringLiteral("Документы"), listPanel);
    DotP->setObjectName(QStringLiteral("DotP"));
    DotGrid = new TDotGrid(listPanel);
    DotGrid->setObjectName(QStringLiteral("DotGrid"));
    DotGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DotGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are not edited in place, which leaves the double click free to open the document's
    // dialog.
    DotGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DotGrid->setDragEnabled(true);
    DotGrid->setDragDropMode(QAbstractItemView::DragOnly);
    DotGrid->verticalHeader()->hide();
    DotGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The model reads from FTabQuery, so reopening that query is what refills the grid.
    FModel = new TQueryModel(FTabQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("DOT_DATE"), QStringLiteral("Дата"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NUMBER"), QStringLiteral("Номер"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NAME"), QStringLiteral("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("DOT_CODE"), QStringLiteral("Код"));
    FModel->SetColumnTitle(QStringLiteral("DOT_FILENAME"), QStringLiteral("Приложение"));
    FModel->AttachView(DotGrid);
    auto* preview = new QGroupBox(QStringLiteral("Содержание"), listPanel);
    auto* pl = new QVBoxLayout(preview);
    ShowCB = new QCheckBox(QStringLiteral("Показывать"), preview);
    ShowCB->setObjectName(QStringLiteral("ShowCB"));
    ShowCB->setChecked(true);
    RichViewE = new QTextEdit(preview);
    RichViewE->setObjectName(QStringLiteral("RichViewE"));
    RichViewE->setReadOnly(true);
    pl->addWidget(ShowCB);
    pl->addWidget(RichViewE);
    auto* split = new QSplitter(Qt::Vertical, listPanel);
    split->addWidget(DotGrid);
    split->addWidget(preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    ll->addLayout(filters);
    ll->addLayout(filters2);
    ll->addWidget(docBar);
    ll->addWidget(DotP);
    ll->addWidget(split, 1);

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(treePanel);
    main->addWidget(listPanel);
    main->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(main);

    // Document commands.
    const auto doc = std::bind_front(&TDotsForm::AddAction, this, DotGrid, docBar);
    doc("OpenExtItem", QStringLiteral("Открыть во внешнем редакторе..."),
        QStringLiteral("Открыть прикрепленный документ во внешнем редакторе"),
        QKeySequence(QStringLiteral("Ctrl+Return")), "document-open", [this] { OpenExternal(); });
    doc("OpenIntItem", QStringLiteral("Открыть во внутреннем редакторе KV Karvelin..."), QString(),
        QKeySequence(QStringLiteral("Alt+Return")), nullptr, [this] { OpenInternal(); });
    doc("InsItem", QStringLiteral("&Добавить"), QStringLiteral("Добавить новый шаблон документа"),
        QKeySequence(Qt::Key_Insert), "list-add", [this] { AddDocument(); });
    doc("UpdItem", QStringLiteral("&Изменить"), QStringLiteral("Изменить характеристики шаблона"),
        QKeySequence(Qt::Key_Return), "document-properties", [this] { EditCurrentDocument(); });
    doc("DelItem", QStringLiteral("&Удалить"), QStringLiteral("Удалить шаблон"),
        QKeySequence(Qt::Key_Delete), "list-remove", [this] { DeleteCurrentDocument(); });
    doc("CutItem", QStringLiteral("Вырезать из папки"),
        QStringLiteral("Вырезать документ из папки"), QKeySequence(QStringLiteral("Ctrl+X")),
        "edit-cut", [this] { CutFromFolder(); });
    doc("CopyItem", QStringLiteral("Копировать из папки"), QString(),
        QKeySequence(QStringLiteral("Ctrl+C")), "edit-copy", [this] { CopyFromFolder(); });
    doc("PasteItem", QStringLiteral("Вставить в папку"), QString(),
        QKeySequence(QStringLiteral("Ctrl+V")), "edit-paste", [this] { PasteIntoFolder(); });
    doc("IncItem", QStringLiteral("&Включить выделенные в папку"), QString(),
        QKeySequence(QStringLiteral("Ctrl+Ins")), nullptr, [this] { IncludeSelected(); });
    doc("ExcItem", QStringLiteral("&Исключить выделенные из папки"), QString(),
        QKeySequence(QStringLiteral("Ctrl+Del")), nullptr, [this] { ExcludeSelected(); });
    doc("FindItem", QStringLiteral("Поиск..."), QStringLiteral("Поиск по контексту..."),
        QKeySequence(), "edit-find", [this] {
            TEnterStrForm form(this);
            form.setWindowTitle(QStringLiteral("Поиск по контексту..."));
            form.StrL->setText(QStringLiteral("Найти:"));
            if (ShowModal(&form) != QDialog::Accepted || form.StrE->text().isEmpty())
                return;
            // The search runs forward from the text cursor. A hit becomes the selection, and the
            // next search starts after it, so repeating the command steps through the matches. It
            // does not wrap round to the start.
            const QTextCursor hit =
                RichViewE->document()->find(form.StrE->text(), RichViewE->textCursor());
            if (hit.isNull())
                ShowWarning(QStringLiteral("Не найдено"));
            else
                RichViewE->setTextCursor(hit);
        });
    doc("PreviewItem", QStringLiteral("Просмотр..."), QString(), QKeySequence(),
        "document-print-preview", [this] { PreviewRichEdit(RichViewE); });
    doc("PrintItem", QStringLiteral("Печать..."), QString(), QKeySequence(), "document-print",
        [this] {
            // The document's name goes along as the second argument, or an empty string when the
            // list has no row, since FieldByName needs a current record.
            PrintRichEdit(RichViewE,
                          FTabQuery->Active() && !FTabQuery->IsEmpty()
                              ? FTabQuery->FieldByName(QStringLiteral("DOT_NAME")).AsString()
                              : QString());
        });
    OpenDocBtn = new QPushButton(QStringLiteral("Открыть"), listPanel);
    OpenDocBtn->setObjectName(QStringLiteral("OpenDocBtn"));
    OpenDocBtn->setToolTip(QStringLiteral("Открыть прикрепленный документ во внешнем редакторе"));
    docBar->addWidget(OpenDocBtn);
    connect(OpenDocBtn, &QPushButton::clicked, this, [this] { OpenExternal(); });

    // Folder commands.
    const auto folder = std::bind_front(&TDotsForm::AddAction, this, TreeView, treeBar);
    folder("DtlInsItem", QStringLiteral("&Добавить новую папку на том же уровне"), QString(),
           QKeySequence(Qt::Key_Insert), "folder-new", [this] { AddFolder(false); });
    folder("DtlSubInsItem", QStringLiteral("Добавить &новую папку на уровень ниже"), QString(),
           QKeySequence(QStringLiteral("Ctrl+Ins")), "list-add", [this] { AddFolder(true); });
    folder("DtlUpdItem", QStringLiteral("&Изменить папку"), QString(), QKeySequence(Qt::Key_Return),
           "document-properties", [this] { EditFolder(); });
    folder("DtlDelItem", QStringLiteral("&Удалить папку"), QString(), QKeySequence(Qt::Key_Delete),
           "edit-delete", [this] {
               if (!TreeView->currentItem()) {
                   ShowMessage(QStringLiteral("Запись для удаления не выделена."));
                   return;
               }
               DeleteFolder(FCurrent.DTL_DTL_NO, FCurrent.DTL_NO);
           });
    folder("CntCutItem", QStringLiteral("&Исключить из проекта"),
           QStringLiteral("Исключить выделенную папку из проекта / взять в буфер обмена для "
                          "переноса в другой проект"),
           QKeySequence(QStringLiteral("Ctrl+X")), nullptr, [this] { DetachFromProject(); });
    folder("CntCopyItem", QStringLiteral("&Копировать из проекта"),
           QStringLiteral("Копировать из проекта - взять выделенную папку в буфер обмена для "
                          "копирования, переноса или прикрепления к другому проекту"),
           QKeySequence(QStringLiteral("Ctrl+C")), nullptr, [this] { CopyFromProject(); });
    folder("CntPasteItem", QStringLiteral("&Включить в проект"),
           QStringLiteral("Включить в проект - вставить папку из буфера обмена в выделенный "
                          "проект"),
           QKeySequence(), nullptr, [this] { IncludeInProject(); });
    folder("DivAttachItem", QStringLiteral("&Прикрепить к подразделению"), QString(),
           QKeySequence(), nullptr, [this] { AttachToDivision(true); });
    folder("DivDetachItem", QStringLiteral("&Открепить от подразделения"), QString(),
           QKeySequence(), nullptr, [this] { AttachToDivision(false); });

    // Reads a level when its node is first opened. A single child with the placeholder text and no
    // record means that the level is unread; the missing record matters because a real subfolder
    // may have the same name.
    connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 1 && item->child(0)->text(0) == kPlaceholder &&
            !item->child(0)->data(0, RecordRole).isValid()) {
            // takeChild() only detaches the placeholder, so it has to be deleted as well. It goes
            // before the load so that it does not stand among the real folders.
            delete item->takeChild(0);
            // LoadFolderLevel takes the parent key from this field and uses its argument just for
            // placing the nodes, so the two must be set to the same folder.
            FLevelParent = RecordOf(item).DTL_NO;
            LoadFolderLevel(item);
        }
    });
    connect(TreeView, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { SelectFolder(item); });
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { EditFolder(); });
    // The signal comes for changes of text and of data, by the user or by code. FLoading keeps the
    // code's own changes from reaching the database as renames.
    connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!FLoading)
            RenameFolderNode(item);
    });
    connect(DotGrid, &QTableView::doubleClicked, this, [this] { EditCurrentDocument(); });
    connect(FTabQuery.get(), &TQuery::CurrentChanged, this, [this] { RowChanged(); });
    connect(ShowCB, &QCheckBox::toggled, this, [this] { RowChanged(); });
    connect(schBtn, &QPushButton::clicked, this, &TDotsForm::InitRefreshAll);
    connect(SchE, &QLineEdit::textChanged, this, &TDotsForm::InitRefreshDot);
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, &TDotsForm::InitRefreshDot);
    // Switching a radio button fires toggled twice, off for the old one and on for the new. Acting
    // on the latter alone reads the list once.
    for (QRadioButton* rb : {ComRB, PriRB, TemRB, DocRB, AllRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                InitRefreshDot();
        });
    // Other methods tick this box to show the current folder and count on this handler to write
    // its name and read the list. FCurrent must be set before they do so.
    connect(ByLisCB, &QCheckBox::toggled, this, [this](bool on) {
        DotE->setText(on ? FCurrent.DTL_NAME : QString());
        InitRefreshDot();
    });
    connect(ByDateCB, &QCheckBox::toggled, this, &TDotsForm::InitRefreshAll);
    // Makes a picked date take effect with one refresh. With the period filter already on, the
    // refresh is called directly; with it off, ticking the box fires its own handler, which
    // refreshes. A cancelled calendar changes nothing.
    auto datePick = [this](QLineEdit* edit) {
        if (!PickEditDate(edit))
            return;
        if (ByDateCB->isChecked())
            InitRefreshAll();
        else
            ByDateCB->setChecked(true);
    };
    connect(dateSBtn, &QPushButton::clicked, this, [this, datePick] { datePick(DateSE); });
    connect(dateFBtn, &QPushButton::clicked, this, [this, datePick] { datePick(DateFE); });
    // The first click on a column sorts it ascending, and another click on the same column
    // reverses it. Clicking DOT_DATE twice gives ASC, then DESC; a click on DOT_NAME after that
    // starts at ASC again. The section is a logical index, so it still names the right field when
    // columns have been moved on the screen.
    connect(DotGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString column = FTabQuery->FieldName(section).toUpper();
        FDirection = column == FOrderColumn && FDirection == QLatin1String("ASC")
                         ? QStringLiteral("DESC")
                         : QStringLiteral("ASC");
        FOrderColumn = column;
        InitRefreshDot();
    });
    LocalizeForm(this);
}

TDotsForm::~TDotsForm() = default;

// Attaches a command to a widget and wraps its handler in Guarded, so a handler may throw and the
// user gets a message. The handler is moved into the connection and lives as long as that does. An
// action without an icon is not put on the toolbar and is reached by its key or the context menu.
QAction* TDotsForm::AddAction(QWidget* on, QToolBar* bar, const char* name, const QString& text,
                              const QString& hint, const QKeySequence& key, const char* icon,
                              std::function<void()> run)
{
    QAction* a = AddGridAction(on, name, text, key, [this, run = std::move(run)] { Guarded(run); });
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (icon) {
        a->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        bar->addAction(a);
    }
    return a;
}

void TDotsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Data is read on the first show; later shows find the query active and leave the lists alone.
    // If the query did not open, the next show tries again. The flag is static, so it is shared by
    // all windows of this class, and it stops a show event that arrives during the load from
    // starting a second one.
    static bool busy = false;
    if (busy || FTabQuery->Active())
        return;
    busy = true;
    ApplyGridFontStyle(this);
    SchE->setFocus();
    InitRefreshAll();
    busy = false;
}

void TDotsForm::changeEvent(QEvent* event)
{
    // The event is sent on losing activation too, hence the test that this window is the active
    // one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = DotsSlot;
        ShowNavigatorByOption();
    }
    QWidget::changeEvent(event);
}

// Rebuilds the record from the map stored by NewNode. A placeholder has no map, so its numbers
// come out as 0 and its texts empty; callers treat DTL_NO 0 as no folder.
TDocumentFolderRecord TDotsForm::RecordOf(const QTreeWidgetItem* item)
{
    TDocumentFolderRecord r;
    if (!item)
        return r;
    const QVariantMap m = item->data(0, RecordRole).toMap();
    r.DTL_NO = m.value(QStringLiteral("DTL_NO")).toDouble();
    r.DTL_DTL_NO = m.value(QStringLiteral("DTL_DTL_NO")).toDouble();
    r.DTL_CODE = m.value(QStringLiteral("DTL_CODE")).toString();
    r.DTL_NAME = m.value(QStringLiteral("DTL_NAME")).toString();
    r.DTL_CHILDS = m.value(QStringLiteral("DTL_CHILDS")).toInt();
    return r;
}

// Returns a node that belongs to the caller until it is added to the tree. The keys of the map
// must match those read in RecordOf.
QTreeWidgetItem* TDotsForm::NewNode(const TDocumentFolderRecord& r)
{
    auto* item = new QTreeWidgetItem(QStringList{r.DTL_NAME});
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    item->setData(0, RecordRole,
                  QVariantMap{{QStringLiteral("DTL_NO"), r.DTL_NO},
                              {QStringLiteral("DTL_DTL_NO"), r.DTL_DTL_NO},
                              {QStringLiteral("DTL_CODE"), r.DTL_CODE},
                              {QStringLiteral("DTL_NAME"), r.DTL_NAME},
                              {QStringLiteral("DTL_CHILDS"), r.DTL_CHILDS}});
    item->setIcon(0, QIcon::fromTheme(QStringLiteral("folder")));
    // One dummy child is enough to give the node its expand arrow. A folder with 3 subfolders also
    // gets one, and the real three replace it when the node is opened.
    if (r.DTL_CHILDS > 0)
        item->addChild(new QTreeWidgetItem(QStringList{kPlaceholder}));
    return item;
}

// Rebuilds the tree from its root, so nodes opened before are closed afterwards. The folders come
// first because loading them may change FCurrent, which the document list uses as its folder.
void TDotsForm::InitRefreshAll()
{
    FLoading = true;
    TreeView->clear();
    FLoading = false;
    FLevelParent = 0;
    LoadFolderLevel(nullptr);
    InitRefreshDot();
}

// Reads the subfolders of FLevelParent and hangs them under the given node, or at the top level
// when it is null.
void TDotsForm::LoadFolderLevel(QTreeWidgetItem* under)
{
    Guarded([&] {
        const TNavigatorState& nav = NavigatorState();
        TFolderLevelState s;
        s.Parent = FLevelParent;
        s.ByCnt = nav.ByCnt;
        s.CntNo = nav.CurCntNo;
        s.ByDiv = nav.ByDiv;
        s.ByChild = nav.ByChild;
        s.DivNo = nav.CurDivNo;
        ByE->setText(QStringLiteral("Все"));
        // The project's name wins over the division's when both filters are on.
        if (FLevelParent == 0 && nav.ByCnt)
            ByE->setText(QStringLiteral("Проект: ") + nav.CurCntName);
        else if (FLevelParent == 0 && nav.ByDiv)
            ByE->setText(QStringLiteral("Подразделение: ") + nav.CurDivName);
        const TDotsSql sql = BuildFolderLevelSql(s);
        TQuery& q = *FTabDtlQuery;
        // Remembered before the loop, since FCurrent is overwritten at the end. An empty level
        // leaves FCurrent as it was.
        const double previous = FCurrent.DTL_NO;
        ReopenStatement(q, sql.Text, sql.Params);
        LisP->setText(QStringLiteral("Папки - ") + QString::number(q.RecordCount()));
        FLoading = true;
        for (q.First(); !q.Eof(); q.Next()) {
            TDocumentFolderRecord r;
            r.DTL_NO = q.FieldByName(QStringLiteral("DTL_NO")).AsFloat();
            r.DTL_DTL_NO = q.FieldByName(QStringLiteral("DTL_DTL_NO")).AsFloat();
            r.DTL_CODE = q.FieldByName(QStringLiteral("DTL_CODE")).AsString();
            r.DTL_NAME = q.FieldByName(QStringLiteral("DTL_NAME")).AsString();
            r.DTL_CHILDS = q.FieldByName(QStringLiteral("DTL_CHILDS")).AsInteger();
            QTreeWidgetItem* node = NewNode(r);
            if (under)
                under->addChild(node);
            else
                TreeView->addTopLevelItem(node);
        }
        FLoading = false;
        // The level's row: the previous current folder when it is here, else the first by code.
        if (!q.IsEmpty()) {
            // Locate also moves the query to the row it finds, so the four reads below take either
            // that folder or, after First(), the first of the level.
            if (previous == 0 || !q.Locate(QStringLiteral("DTL_NO"), previous))
                q.First();
            FCurrent.DTL_NO = q.FieldByName(QStringLiteral("DTL_NO")).AsFloat();
            FCurrent.DTL_DTL_NO = q.FieldByName(QStringLiteral("DTL_DTL_NO")).AsFloat();
            FCurrent.DTL_CODE = q.FieldByName(QStringLiteral("DTL_CODE")).AsString();
            FCurrent.DTL_NAME = q.FieldByName(QStringLiteral("DTL_NAME")).AsString();
        }
    });
}

// Reads the document list from scratch with the present state of the filters. The controls are
// read here at each call, so a handler needs only to call this after a change.
void TDotsForm::InitRefreshDot()
{
    Guarded([this] {
        const TNavigatorState& nav = NavigatorState();
        TDotListState s;
        s.Private = PriRB->isChecked();
        s.UserPerNo = MainState().UserPerNo;
        s.ByDate = ByDateCB->isChecked();
        s.From = QDate::fromString(DateSE->text(), QStringLiteral("dd.MM.yyyy"));
        s.To = QDate::fromString(DateFE->text(), QStringLiteral("dd.MM.yyyy"));
        // The three kinds exclude each other, so when neither of the first two is checked the list
        // shows all.
        s.Kinds = TemRB->isChecked()   ? TDotKinds::Templates
                  : DocRB->isChecked() ? TDotKinds::Documents
                                       : TDotKinds::All;
        s.SearchKind = QTypeCB->currentIndex(); // by item, whatever the texts say
        s.SearchText = SchE->text();
        s.ByFolder = ByLisCB->isChecked();
        s.Folder = FCurrent.DTL_NO;
        s.ByDiv = nav.ByDiv;
        s.ByChild = nav.ByChild;
        s.DivNo = nav.CurDivNo;
        // Until a header has been clicked, the order is left at the state's own default.
        if (!FOrderColumn.isEmpty())
            s.Order = DotListOrder(FOrderColumn, FDirection);
        const TDotsSql sql = BuildDotListSql(s);
        TQuery& q = *FTabQuery;
        ReopenStatement(q, sql.Text, sql.Params, QStringLiteral("DOT_NO"));
        DotP->setText(QStringLiteral("Документы - ") + QString::number(q.RecordCount()));
        ArrangeGridColumns(DotGrid, q,
                           {QStringLiteral("DOT_NAME"), QStringLiteral("DOT_DATE"),
                            QStringLiteral("DOT_NUMBER"), QStringLiteral("DOT_CODE"),
                            QStringLiteral("DOT_FILENAME")},
                           320);
    });
    // Called outside the guarded block, so the preview and the open button are brought up to date
    // even when the query has failed.
    RowChanged();
}

// Brings the preview and the open button in line with the current row. It runs on each move in the
// list and on each switch of ShowCB.
void TDotsForm::RowChanged()
{
    TQuery& q = *FTabQuery;
    const bool has = q.Active() && !q.IsEmpty();
    OpenDocBtn->setEnabled(has &&
                           !q.FieldByName(QStringLiteral("DOT_FILENAME")).AsString().isEmpty());
    // Cleared before the early return, so that no text of the previous document stays when there
    // is no row, the preview is off or the read fails.
    RichViewE->clear();
    if (!has || !ShowCB->isChecked())
        return;
    Guarded([&] {
        // The text is fetched by its own query for this one document, and only when the preview is
        // on.
        TQuery text(q.Database());
        text.SetSql(QStringLiteral("select DOT_TEXT from DOCTEMPLETS where (DOT_NO = :DOT_NO)"));
        text.SetParam(QStringLiteral("DOT_NO"), q.FieldByName(QStringLiteral("DOT_NO")).Value());
        text.Open();
        const QByteArray blob = text.IsEmpty() ? QByteArray() : text.Fields(0).AsBytes();
        // The format is tested before decoding, and a text that cannot be read is replaced by a
        // notice. An empty one simply leaves the preview blank.
        if (IsUnreadableRichBlob(blob))
            RichViewE->setPlainText(QStringLiteral("Содержание сохранено в старом формате и не "
                                                   "может быть показано."));
        else if (!blob.isEmpty())
            BlobToRichText(blob, RichViewE->document());
    });
}

// Returns the key of the current document, with 0 for no row or a closed query. Callers test for 0
// before they read other fields of the row.
double TDotsForm::CurrentDot()
{
    return FTabQuery->Active() && !FTabQuery->IsEmpty()
               ? FTabQuery->FieldByName(QStringLiteral("DOT_NO")).AsFloat()
               : 0;
}

// Shows the list limited to the current folder. Ticking the box refreshes through its toggled
// signal, but a box that is already ticked sends none, so then the refresh is called directly.
void TDotsForm::ShowFolderView()
{
    if (ByLisCB->isChecked())
        InitRefreshDot();
    else
        ByLisCB->setChecked(true);
}

// --- folders
// ---------------------------------------------------------------------------------------

void TDotsForm::SelectFolder(QTreeWidgetItem* item)
{
    // Set before the box is touched, because the refresh takes the folder from here. If the box
    // was off, its handler also writes the folder's name into DotE.
    FCurrent = item ? RecordOf(item) : TDocumentFolderRecord();
    if (ByLisCB->isChecked()) {
        DotE->setText(FCurrent.DTL_NAME);
        InitRefreshDot();
    } else {
        ByLisCB->setChecked(true);
    }
}

// Adds a folder beside the selected one or below it and returns whether the row was stored, even
// if the later offers to attach it are refused or fail.
bool TDotsForm::AddFolder(bool lower)
{
    // -1 means that no level was chosen, as 0 is already the root. With folder 12 under folder 5
    // selected, lower gives parent 12 and the same level gives 5. An empty tree needs no selection
    // and gives 0.
    double parent = -1;
    QTreeWidgetItem* selected = TreeView->currentItem();
    if (TreeView->topLevelItemCount() == 0)
        parent = 0;
    else if (selected)
        parent = lower ? RecordOf(selected).DTL_NO : RecordOf(selected).DTL_DTL_NO;
    if (parent < 0) {
        ShowMessage(QStringLiteral("Сначала выделите любую запись на том уровне иерархии, куда вы "
                                   "хотите добавить новую папку."));
        return false;
    }
    TDocumentFolderRecord result;
    bool stored = false;
    Guarded([&] {
        // The folder and its parent's counter are stored together: the dialog works in this
        // transaction (opened without the database, its OK does not commit by itself).
        TTransactionScope scope(&RequireMainDatabase());
        double key = 0;
        TDotListForm* form = nullptr;
        const bool confirmed = InsertViaFormKey(
            *FUdiDtlQuery, FTabDtlQuery.get(), QStringLiteral("DTL_NO_SEQ"),
            QStringLiteral("DTL_NO"),
            [&]() -> std::unique_ptr<TEditorForm> {
                auto f = std::make_unique<TDotListForm>(*FUdiDtlQuery);
                f->NewParent = parent;
                f->NewDivNo = NavigatorState().CurDivNo;
                form = f.get();
                return f;
            },
            nullptr, key);
        if (!confirmed)
            return;
        // A folder at the root has no parent row whose counter could be raised.
        if (parent != 0)
            AddFolderChild(parent);
        scope.Commit();
        // Set straight after the commit, so if one of the reads below fails the folder still gets
        // its node. The name and code are read back from the table, which holds what was really
        // stored.
        stored = true;
        result.DTL_NO = key;
        result.DTL_DTL_NO = parent;
        result.DTL_NAME =
            SelectStr(QStringLiteral("select DTL_NAME from DOTLISTS where DTL_NO = :K"),
                      {{QStringLiteral("K"), key}});
        result.DTL_CODE =
            SelectStr(QStringLiteral("select DTL_CODE from DOTLISTS where DTL_NO = :K"),
                      {{QStringLiteral("K"), key}});
        Q_UNUSED(form);
    });
    if (!stored)
        return false;
    FLoading = true;
    QTreeWidgetItem* node = NewNode(result);
    if (lower && selected) {
        if (selected->childCount() == 1 && selected->child(0)->text(0) == kPlaceholder) {
            // Unloaded children: the level is read when the node opens.
            delete node;
            node = nullptr;
        } else {
            selected->insertChild(0, node);
        }
        // The parent's record in the tree gets the same increase that AddFolderChild made in the
        // database.
        QVariantMap m = selected->data(0, RecordRole).toMap();
        m.insert(QStringLiteral("DTL_CHILDS"), m.value(QStringLiteral("DTL_CHILDS")).toInt() + 1);
        selected->setData(0, RecordRole, m);
        // For a level not read so far, this fires itemExpanded, which swaps the placeholder for
        // the rows of the database, the new folder among them. That is why the separate node was
        // dropped above. A level already read is just opened.
        selected->setExpanded(true);
    } else if (selected && selected->parent()) {
        selected->parent()->addChild(node);
    } else {
        TreeView->addTopLevelItem(node);
    }
    FLoading = false;
    // No node means that the level was read by the expansion above, and FCurrent is then what
    // LoadFolderLevel chose.
    if (node) {
        TreeView->setCurrentItem(node);
        FCurrent = result;
    }
    if (parent == 0)
        LisP->setText(QStringLiteral("Папки - ") + QString::number(TreeView->topLevelItemCount()));
    const TNavigatorState& nav = NavigatorState();
    // Both offers come after the commit and are guarded one by one, so an error in the first
    // neither undoes the folder nor prevents the second question.
    if (nav.CurDivNo != 0 && Ask(QStringLiteral("Прикрепить новую папку <%1> к подразделению <%2>?")
                                     .arg(result.DTL_NAME, nav.CurDivName)))
        Guarded([&] { SetFolderDivision(result.DTL_NO, nav.CurDivNo); });
    if (nav.CurCntNo != 0 && Ask(QStringLiteral("Прикрепить новую папку <%1> к проекту <%2>?")
                                     .arg(result.DTL_NAME, nav.CurCntName)))
        Guarded([&] { AttachFolderToProject(nav.CurCntNo, result.DTL_NO); });
    return true;
}

void TDotsForm::EditFolder()
{
    QTreeWidgetItem* item = TreeView->currentItem();
    if (!item) {
        ShowMessage(QStringLiteral("Запись для редактирования не выделена."));
        return;
    }
    const TDocumentFolderRecord r = RecordOf(item);
    TDotListForm* form = nullptr;
    const bool stored = UpdateViaFormKey(
        *FUdiDtlQuery, nullptr, &RequireMainDatabase(), QStringLiteral("DTL_NO"),
        [&]() -> std::unique_ptr<TEditorForm> {
            auto f = std::make_unique<TDotListForm>(*FUdiDtlQuery);
            form = f.get();
            return f;
        },
        r.DTL_NO);
    // A cancelled dialog leaves the node as it is. After a stored one, code and name are read back
    // from the table and put into the record and the node, so the level need not be reloaded and
    // open branches stay open.
    if (!stored)
        return;
    QVariantMap m = item->data(0, RecordRole).toMap();
    m.insert(QStringLiteral("DTL_CODE"),
             SelectStr(QStringLiteral("select DTL_CODE from DOTLISTS where DTL_NO = :K"),
                       {{QStringLiteral("K"), r.DTL_NO}}));
    const QString name =
        SelectStr(QStringLiteral("select DTL_NAME from DOTLISTS where DTL_NO = :K"),
                  {{QStringLiteral("K"), r.DTL_NO}});
    m.insert(QStringLiteral("DTL_NAME"), name);
    // Both calls below fire itemChanged. Without the flag, the handler would take the new text for
    // an inline rename and write it to the database again.
    FLoading = true;
    item->setData(0, RecordRole, m);
    item->setText(0, name);
    FLoading = false;
    // FCurrent is a copy, not a link to the node, and its name appears in captions and questions,
    // so it is updated separately.
    if (FCurrent.DTL_NO == r.DTL_NO)
        FCurrent.DTL_NAME = name;
    Q_UNUSED(form);
}

// Deletes a folder and returns true once its rows are gone. The check for subfolders comes before
// the question, so the user is not asked about a deletion that cannot go ahead.
bool TDotsForm::DeleteFolder(double parent, double folder)
{
    if (folder == 0 || !CheckNoSubfolders(folder))
        return false;
    if (!Ask(QStringLiteral("При удалении папки будут удалены все ее связи с шаблонами, сами "
                            "шаблоны из базы удалены не будут. Удалить папку?")))
        return false;
    bool done = false;
    Guarded([&] {
        DeleteFolderRows(parent, folder);
        done = true;
    });
    if (!done)
        return false;
    // The node goes; its parent's record counts one child less.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < (item ? item->childCount() : TreeView->topLevelItemCount()); ++i) {
            QTreeWidgetItem* c = item ? item->child(i) : TreeView->topLevelItem(i);
            if (RecordOf(c).DTL_NO == folder)
                return c;
            if (QTreeWidgetItem* deeper = find(c))
                return deeper;
        }
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    if (QTreeWidgetItem* node = find(nullptr)) {
        if (QTreeWidgetItem* up = node->parent()) {
            QVariantMap m = up->data(0, RecordRole).toMap();
            // Counts down as AddFolder counts up, but not below 0, should the record already say
            // that there are no children.
            m.insert(QStringLiteral("DTL_CHILDS"),
                     std::max(0, m.value(QStringLiteral("DTL_CHILDS")).toInt() - 1));
            up->setData(0, RecordRole, m);
        }
        // Deleting the item also takes it out of the tree, with its children. The parent was
        // looked up before, while the node still existed.
        delete node;
    }
    // Forgets the deleted folder so that later commands do not work with its key. The list is
    // refreshed after this and not before, since it reads FCurrent.
    if (FCurrent.DTL_NO == folder)
        FCurrent = TDocumentFolderRecord();
    InitRefreshDot();
    return true;
}

// Handles an inline edit of a folder's name. It is called for changes of data as well as text, so
// it compares the trimmed text with the recorded name and does nothing when they agree.
void TDotsForm::RenameFolderNode(QTreeWidgetItem* item)
{
    const TDocumentFolderRecord r = RecordOf(item);
    const QString name = item->text(0).trimmed();
    if (r.DTL_NO == 0 || name == r.DTL_NAME)
        return;
    // A blank name is not stored: the node gets its recorded name back, with FLoading set so that
    // this does not count as another edit.
    if (name.isEmpty()) {
        FLoading = true;
        item->setText(0, r.DTL_NAME);
        FLoading = false;
        return;
    }
    Guarded([&] { RenameFolder(r.DTL_NO, name); });
    QVariantMap m = item->data(0, RecordRole).toMap();
    m.insert(QStringLiteral("DTL_NAME"), name);
    FLoading = true;
    item->setData(0, RecordRole, m);
    FLoading = false;
}

void TDotsForm::AttachToDivision(bool attach)
{
    if (FCurrent.DTL_NO == 0) {
        ShowMessage(attach ? QStringLiteral("Папка для включения в подразделение не выделена.")
                           : QStringLiteral("Папка для исключения из подразделения не выделена."));
        return;
    }
    const TNavigatorState& nav = NavigatorState();
    const QString question = attach ? QStringLiteral("Включить папку <%1> в подразделение <%2>?")
                                    : QStringLiteral("Исключить папку <%1> из подразделения <%2>?");
    if (!Ask(question.arg(FCurrent.DTL_NAME, nav.CurDivName)))
        return;
    // Detaching is written as division 0, through the same call that attaches.
    Guarded([&] { SetFolderDivision(FCurrent.DTL_NO, attach ? nav.CurDivNo : 0); });
    // The tree is reread only while it is filtered by division.
    if (nav.ByDiv)
        InitRefreshAll();
}

void TDotsForm::DetachFromProject()
{
    // The folder is copied to the clipboard fields first, so that IncludeInProject can put it into
    // another project. The copy is needed because the refresh at the end may make a different
    // folder current.
    FFolderClipboard = FCurrent.DTL_NO;
    FFolderClipboardName = FCurrent.DTL_NAME;
    if (!HaveFolderAndProject(FCurrent.DTL_NO,
                              QStringLiteral("Папка для исключения из проекта не выделена.")))
        return;
    const TNavigatorState& nav = NavigatorState();
    Guarded([&] { DetachFolderFromProject(nav.CurCntNo, FCurrent.DTL_NO); });
    InitRefreshAll();
}

void TDotsForm::CopyFromProject()
{
    // With no folder selected, the earlier contents of the clipboard are kept.
    if (FCurrent.DTL_NO == 0) {
        ShowMessage(QStringLiteral("Папка для копирования не выделена."));
        return;
    }
    FFolderClipboard = FCurrent.DTL_NO;
    FFolderClipboardName = FCurrent.DTL_NAME;
}

// Puts the folder from the clipboard, not the one selected in the tree, into the navigator's
// current project. The clipboard is not emptied, so the same folder can be added to several
// projects in turn.
void TDotsForm::IncludeInProject()
{
    if (!HaveFolderAndProject(FFolderClipboard,
                              QStringLiteral("Папка для включения в проект не выделена.")))
        return;
    const TNavigatorState& nav = NavigatorState();
    bool added = false;
    Guarded([&] { added = AttachFolderToProject(nav.CurCntNo, FFolderClipboard); });
    if (!added) {
        ShowWarning(QStringLiteral("Папка <%1> уже существует в проекте <%2>")
                        .arg(FFolderClipboardName, nav.CurCntName));
        return;
    }
    InitRefreshAll();
}

// --- documents
// -------------------------------------------------------------------------------------

bool TDotsForm::AddDocument()
{
    double key = 0;
    TNewDocumentDefaults defaults;
    if (!InsertDocument(FTabQuery.get(), defaults, &key))
        return false;
    // The link to the folder has to exist before the list is reread, or the new document would be
    // missing from the folder's view. Locate comes last because reopening the query changes its
    // current row.
    Guarded([&] { IncludeInFolder(FCurrent.DTL_NO, key); });
    ShowFolderView();
    // The result is not checked: a search text or another filter may hide the new document, and it
    // counts as added all the same.
    FTabQuery->Locate(QStringLiteral("DOT_NO"), key);
    return true;
}

bool TDotsForm::EditCurrentDocument()
{
    const double key = CurrentDot();
    if (key == 0)
        return false;
    const bool stored = EditDocument(FTabQuery.get(), key);
    // Run whether or not the dialog stored something, since the preview reads the document's text
    // anew.
    RowChanged();
    return stored;
}

bool TDotsForm::DeleteCurrentDocument()
{
    const double key = CurrentDot();
    if (key == 0 || !Ask(QStringLiteral("Удалить документ ?")))
        return false;
    bool done = false;
    Guarded([&] {
        DeleteDocumentRows(key);
        done = true;
    });
    // The list is reopened only after a deletion that succeeded. After a failed one it keeps its
    // rows and position.
    if (done)
        ReopenAfterDelete(FTabQuery.get(), QStringLiteral("DOT_NO"));
    RowChanged();
    return done;
}

void TDotsForm::CutFromFolder()
{
    // Taken before the question, so the document can be pasted elsewhere even if the user declines
    // to remove it from this folder. The document itself is not deleted, only its link to the
    // folder.
    FDocClipboard = CurrentDot();
    if (FCurrent.DTL_NO == 0) {
        ShowMessage(QStringLiteral("Список папок для исключения пуст."));
        return;
    }
    if (!Ask(
            QStringLiteral("Исключить выделенный документ из папки <%1> ?").arg(FCurrent.DTL_NAME)))
        return;
    Guarded([&] { ExcludeFromFolder(FCurrent.DTL_NO, FDocClipboard); });
    ShowFolderView();
}

void TDotsForm::CopyFromFolder()
{
    // Keeps the key of one document in a field of this form, not in the system clipboard; several
    // selected rows do not matter here. With no current row it becomes 0, and pasting then does
    // nothing.
    FDocClipboard = CurrentDot();
}

void TDotsForm::PasteIntoFolder()
{
    if (FCurrent.DTL_NO == 0) {
        ShowMessage(QStringLiteral("Список папок для включения пуст."));
        return;
    }
    if (FDocClipboard == 0)
        return;
    // Starts as true so that an exception, already reported by Guarded, is not followed by the
    // warning that the document is in the folder.
    bool added = true;
    Guarded([&] { added = IncludeInFolder(FCurrent.DTL_NO, FDocClipboard); });
    if (!added)
        ShowWarning(QStringLiteral("Документ <%1> в папке <%2> уже существует")
                        .arg(QString::number(qint64(FDocClipboard)), FCurrent.DTL_NAME));
    ShowFolderView();
}

// Links the selected documents to the current folder. It serves both the menu command and a drop
// on the tree, which sets FCurrent before calling it.
void TDotsForm::IncludeSelected()
{
    if (FCurrent.DTL_NO == 0) {
        ShowMessage(QStringLiteral("Список папок для включения пуст."));
        return;
    }
    const QList<int> rows = SelectedRowsInOrder(DotGrid);
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral(
            "Не выделено ни одного документа для включения в папку. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return;
    }
    if (!Ask(QStringLiteral("Включить выделенные документы в папку <%1> ?").arg(FCurrent.DTL_NAME)))
        return;
    const int keyColumn = FTabQuery->FindFieldIndex(QStringLiteral("DOT_NO"));
    const int nameColumn = FTabQuery->FindFieldIndex(QStringLiteral("DOT_NAME"));
    // Each document is handled on its own, so one that fails or is already in the folder does not
    // stop the rest. The list is not reopened before the loop ends, because the row numbers refer
    // to its present contents.
    for (int row : rows) {
        const double key = FTabQuery->Value(row, keyColumn).toDouble();
        bool added = true;
        Guarded([&] { added = IncludeInFolder(FCurrent.DTL_NO, key); });
        if (!added)
            ShowWarning(QStringLiteral("Документ <%1> в папке <%2> уже существует")
                            .arg(FTabQuery->Value(row, nameColumn).toString(), FCurrent.DTL_NAME));
    }
    ShowFolderView();
}

void TDotsForm::ExcludeSelected()
{
    const QList<int> rows = SelectedRowsInOrder(DotGrid);
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral(
            "Не выделено ни одного документа для исключения из папки. Чтобы выделить шаблоны, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return;
    }
    if (!Ask(QStringLiteral("Исключить выделенные документы из папки <%1> ?")
                 .arg(FCurrent.DTL_NAME)))
        return;
    const int keyColumn = FTabQuery->FindFieldIndex(QStringLiteral("DOT_NO"));
    // The keys are gathered first, so the removal no longer depends on row numbers of the grid.
    QList<double> keys;
    for (int row : rows)
        keys << FTabQuery->Value(row, keyColumn).toDouble();
    Guarded([&] {
        // All the links go in one transaction, unlike in IncludeSelected: an exception on one
        // document skips the commit for the whole selection.
        TTransactionScope scope(&RequireMainDatabase());
        for (double key : keys)
            ExcludeFromFolder(FCurrent.DTL_NO, key);
        scope.Commit();
    });
    InitRefreshDot();
}

void TDotsForm::OpenExternal()
{
    if (CurrentDot() == 0)
        return;
    // The row was checked just above through CurrentDot. Without the settings module, an empty
    // folder path is passed.
    OpenFileInShell(FTabQuery->FieldByName(QStringLiteral("DOT_FILENAME")).AsString(),
                    PreDM() ? PreDM()->DocsDir : QString());
}

void TDotsForm::OpenInternal()
{
    if (CurrentDot() == 0)
        return;
    const QString name = FTabQuery->FieldByName(QStringLiteral("DOT_FILENAME")).AsString();
    // A document may have no attached file, and then there is nothing to open.
    if (name.isEmpty())
        return;
    const QString path = StoredFilePath(name, PreDM() ? PreDM()->DocsDir : QString());
    OpenInKVEditor(path);
}

// Lets the tree accept documents dragged from the grid. Returning true keeps an event from the
// tree's own handling; other drags are passed on to it.
bool TDotsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != TreeView->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Enter and move events derive from QDropEvent in Qt, so one cast fits both. They must be
        // accepted here, or Qt will not deliver the drop.
        auto* e = static_cast<QDropEvent*>(event);
        if (e->mimeData()->hasFormat(kDotsMime)) {
            e->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasFormat(kDotsMime))
            return false;
        // The position is relative to the viewport, which is what itemAt expects. A drop on the
        // empty area below the folders is swallowed without effect.
        QTreeWidgetItem* item = TreeView->itemAt(e->position().toPoint());
        if (!item)
            return true;
        e->acceptProposedAction();
        TreeView->setCurrentItem(item);
        // setCurrentItem does not fire itemClicked, so SelectFolder does not run and the folder is
        // set by hand. IncludeSelected then asks for confirmation under the name of this folder.
        FCurrent = RecordOf(item);
        IncludeSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Registers how the window is created under DotsSlot, the same code that the form reports as
// active in changeEvent. It has to be called before the window is requested by that code.
void RegisterDotsWindow()
{
    RegisterWindowFactory(DotsSlot, [](QWidget* owner) { return new TDotsForm(owner); });
}
