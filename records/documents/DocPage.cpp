/*
 * Builds the client card's page of documents: a sortable list over one query, the text of the
 * current document below it, and buttons to create, open, delete, attach and detach. The list is
 * loaded when the page is first shown, and a change of the current record brings up its text
 * through ShowBody. Commands that write first ask CanWrite, do their work under Guarded, and then
 * reload the list. The sort field and direction are kept in the page, so each reload uses them
 * again.
 */
#include "records/documents/DocPage.h"

#include "clients/card/PatCard.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/RichEditor.h"
#include "records/documents/Dot.h"
#include "records/documents/DotsData.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

// Builds the widgets and connections only; the query is created on the main database but not
// opened here.
TPerDocPage::TPerDocPage(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable),
      FTabDotQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PerDocTS"));
    DotsP = new QLabel(QStringLiteral("Документы"), this);
    DotsP->setObjectName(QStringLiteral("DotsP"));
    // Rows as high as the style has them.
    DotG = NamedRowGrid(this, "DotG", 0);
    FModel = new TQueryModel(FTabDotQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("DOT_DATE"), QStringLiteral("Дата"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NUMBER"), QStringLiteral("Номер"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NAME"), QStringLiteral("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("DOT_CODE"), QStringLiteral("Код"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NO"), QStringLiteral("ID"));
    FModel->AttachView(DotG);
    KeepColumnFitted(DotG, QStringLiteral("DOT_NAME"), 4);
    DotTextE = new QTextEdit(this);
    DotTextE->setObjectName(QStringLiteral("DotTextE"));
    DotTextE->setReadOnly(true);
    InsDotBtn = NamedButton(this, "InsDotBtn", QStringLiteral("Новый"), {}, "document-new");
    UpdDotBtn = NamedButton(this, "UpdDotBtn", QStringLiteral("Открыть"), {}, "document-open");
    DelDotBtn = NamedButton(this, "DelDotBtn", QStringLiteral("Удалить"), {}, "edit-delete");
    AddDotBtn = NamedButton(this, "AddDotBtn", QStringLiteral("Прикрепить..."), {}, "list-add");
    AddDotBtn->setToolTip(
        QStringLiteral("Прикрепить документ к персоне из списка существующих..."));
    RemDotBtn = NamedButton(this, "RemDotBtn", QStringLiteral("Открепить"), {}, "list-remove");
    RefreshBtn = NamedButton(this, "RefreshBtn", QString(), {}, "view-refresh");
    RefreshBtn->setToolTip(QStringLiteral("Обновить список документов"));
    // Open and Refresh stay enabled on a read-only card, since both only read there. The user's
    // right is not looked at here; each writing command tests it again through CanWrite.
    for (QPushButton* b : {InsDotBtn, DelDotBtn, AddDotBtn, RemDotBtn})
        b->setEnabled(writable);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {InsDotBtn, UpdDotBtn, DelDotBtn, AddDotBtn, RemDotBtn, RefreshBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DotG);
    auto* body = new QWidget(split);
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new QLabel(QStringLiteral("Содержание"), body));
    bl->addWidget(DotTextE);
    split->addWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DotsP);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);

    connect(InsDotBtn, &QPushButton::clicked, this, [this] { InsDotBtnClick(); });
    connect(UpdDotBtn, &QPushButton::clicked, this, [this] { UpdDotBtnClick(); });
    connect(DelDotBtn, &QPushButton::clicked, this, [this] { DelDotBtnClick(); });
    connect(AddDotBtn, &QPushButton::clicked, this, [this] { AddDotBtnClick(); });
    connect(RemDotBtn, &QPushButton::clicked, this, [this] { RemDotBtnClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, &TPerDocPage::InitRefreshDots);
    connect(DotG, &QTableView::doubleClicked, this, [this] { UpdDotBtnClick(); });
    // Moving through the list by any means that changes the query's current record also changes
    // the text shown.
    connect(FTabDotQuery.get(), &TQuery::CurrentChanged, this, &TPerDocPage::ShowBody);
    connect(DotG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The header reports the logical section, which stays the field's number even when the
        // columns have been moved.
        const QString field = FTabDotQuery->FieldName(section).toUpper();
        // The field name goes into the "order by" as plain text, so only these five columns may
        // reach it; a click on another header does nothing.
        static const QStringList columns{QStringLiteral("DOT_DATE"), QStringLiteral("DOT_NUMBER"),
                                         QStringLiteral("DOT_NAME"), QStringLiteral("DOT_CODE"),
                                         QStringLiteral("DOT_NO")};
        if (!columns.contains(field))
            return;
        // A second click on the same column turns the order round: DOT_NAME goes ASC, DESC, ASC.
        // Another column starts with ASC. FDirection must be worked out before FSort takes the new
        // field, or the comparison would always match.
        FDirection = field == FSort && FDirection == QLatin1String(" ASC") ? QStringLiteral(" DESC")
                                                                           : QStringLiteral(" ASC");
        FSort = field;
        InitRefreshDots();
    });
}

// Defined here, where TQuery is a complete type, as the unique_ptr needs that to delete it.
TPerDocPage::~TPerDocPage() = default;

void TPerDocPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loads only while the query is closed, so coming back to the page keeps the list and its
    // position. If the opening failed, the next showing tries again.
    if (!FTabDotQuery->Active())
        InitRefreshDots();
}

void TPerDocPage::InitRefreshDots()
{
    Guarded([this] {
        TQuery& q = *FTabDotQuery;
        // Documents of type 0 are left out. The "is null" part is needed because in SQL a null
        // compared with <> is not true, and rows without a type would vanish from the list. The
        // key field goes along with the statement.
        ReopenStatement(q,
                        QStringLiteral("select * from DOCTEMPLETS where DOT_PAT_NO = :PerNo and "
                                       "((DOT_TYPE <> 0) or (DOT_TYPE is null)) order by ") +
                            FSort + FDirection,
                        {{QStringLiteral("PerNo"), FPerNo}}, QStringLiteral("DOT_NO"));
        DotsP->setText(QStringLiteral("Документы - ") + QString::number(q.RecordCount()));
        // The name keeps its place among the columns and takes what the others leave.
        ArrangeGridColumns(DotG, q,
                           {QStringLiteral("DOT_DATE"), QStringLiteral("DOT_NUMBER"),
                            QStringLiteral("DOT_NAME"), QStringLiteral("DOT_CODE"),
                            QStringLiteral("DOT_NO")},
                           0);
        return true;
    });
    // Called directly as well as by the signal, so that the text is also cleared when the list
    // comes back empty.
    ShowBody();
}

void TPerDocPage::ShowBody()
{
    // Cleared first, so that no row, an empty text or a failed read cannot leave the previous
    // document's text on view.
    DotTextE->clear();
    const double key = CurrentKey();
    if (key == 0)
        return;
    Guarded([&] {
        // A query of its own reads the text afresh by key, so a document just edited shows its
        // stored state without the list being reopened.
        TQuery q(FTabDotQuery->Database());
        q.SetSql(QStringLiteral("select DOT_TEXT from DOCTEMPLETS where DOT_NO = :DOT_NO"));
        q.SetParam(QStringLiteral("DOT_NO"), key);
        q.Open();
        const QByteArray blob = q.IsEmpty() ? QByteArray() : q.Fields(0).AsBytes();
        if (IsUnreadableRichBlob(blob))
            DotTextE->setPlainText(QStringLiteral("Содержание сохранено в старом формате и не "
                                                  "может быть показано."));
        else if (!blob.isEmpty())
            BlobToRichText(blob, DotTextE->document());
        return true;
    });
}

// The number of the current document, or 0 when the list is closed or empty; the commands leave on
// 0.
double TPerDocPage::CurrentKey()
{
    TQuery& q = *FTabDotQuery;
    return q.Active() && !q.IsEmpty() ? q.FieldByName(QStringLiteral("DOT_NO")).AsFloat() : 0;
}

// Has no test for an empty list: call it only after CurrentKey() has given a number, as the delete
// and detach commands do.
QString TPerDocPage::CurrentName()
{
    return FTabDotQuery->FieldByName(QStringLiteral("DOT_NAME")).AsString();
}

bool TPerDocPage::CanWrite()
{
    // The page writes only on a writable card, and never for a user who may only read clients.
    return FWritable && !HasUserFunction(ClientsReadOnlyRight);
}

bool TPerDocPage::InsDotBtnClick()
{
    // The client is stored first, because the new document will refer to it by number. On a page
    // that may not write, that step is not reached.
    if (!CanWrite() || !EnsureClientStored(this))
        return false;
    TNewDocumentDefaults defaults;
    // A type other than 0, as the list leaves out documents of type 0.
    defaults.Type = 1;
    defaults.PerNo = FPerNo;
    const bool stored = Guarded([&] { return InsertDocument(FTabDotQuery.get(), defaults); });
    InitRefreshDots();
    return stored;
}

bool TPerDocPage::UpdDotBtnClick()
{
    const double key = CurrentKey();
    if (key == 0)
        return false;
    // A read-only card opens the document for reading: nothing it does is stored.
    const bool stored = Guarded([&] { return EditDocument(FTabDotQuery.get(), key, !CanWrite()); });
    ShowBody();
    return stored;
}

bool TPerDocPage::DelDotBtnClick()
{
    const double key = CurrentKey();
    if (key == 0 || !CanWrite())
        return false;
    const QString name = CurrentName();
    // No is the default button, so a hasty Enter does not delete. The name is filled in at both
    // places of %1.
    if (Dialogs().Question(QStringLiteral("Документ <%1> будет удален из базы данных БЕЗВОЗВРАТНО. "
                                          "Удалить документ <%1> ?")
                               .arg(name),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    const bool done = Guarded([&] {
        DeleteDocumentRows(key);
        return true;
    });
    if (done)
        ReopenAfterDelete(FTabDotQuery.get(), QStringLiteral("DOT_NO"));
    InitRefreshDots();
    return done;
}

// Lets the user choose an existing document and links it to this person.
bool TPerDocPage::AddDotBtnClick()
{
    if (!CanWrite() || !EnsureClientStored(this))
        return false;
    TDotSelForm form;
    if (ShowModal(&form) != 1 || form.TabQuery().IsEmpty())
        return false;
    const QVariant key = form.TabQuery().FieldByName(QStringLiteral("DOT_NO")).Value();
    const bool done = Guarded([&] {
        // The link is a single column of the document, so attaching one that belongs to another
        // person moves it here.
        ExecSqlText(
            QStringLiteral("update DOCTEMPLETS set DOT_PAT_NO = :PerNo where DOT_NO = :DotNo"),
            {{QStringLiteral("PerNo"), FPerNo}, {QStringLiteral("DotNo"), key}});
        return true;
    });
    InitRefreshDots();
    // The reload comes first, since only then is the attached document in the list to be found.
    if (done)
        FTabDotQuery->Locate(QStringLiteral("DOT_NO"), key);
    return done;
}

// Detaching only sets the person number to 0; the document and its text stay in the database, and
// the reload drops it from this person's list.
bool TPerDocPage::RemDotBtnClick()
{
    const double key = CurrentKey();
    if (key == 0 || !CanWrite())
        return false;
    if (Dialogs().Question(
            QStringLiteral("При откреплении документа от персоны сам документ из базы "
                           "данных удален не будет. Открепить документ <%1> от "
                           "персоны ?")
                .arg(CurrentName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    const bool done = Guarded([&] {
        ExecSqlText(QStringLiteral("update DOCTEMPLETS set DOT_PAT_NO = 0 where DOT_NO = :DotNo"),
                    {{QStringLiteral("DotNo"), key}});
        return true;
    });
    InitRefreshDots();
    return done;
}

void RegisterClientDocumentsPage()
{
    // Registers a function that builds the page, so nothing is created until the card calls it
    // with its person, write mode and parent. The parent then owns the page.
    RegisterClientCardTab(CardTab::Documents,
                          [](double perNo, bool writable, QWidget* parent) -> QWidget* {
                              return new TPerDocPage(perNo, writable, parent);
                          });
}
