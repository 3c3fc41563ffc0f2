/*
 * Shows a client's notes as a list that can be narrowed to one course, with commands to add,
 * change and delete them. The constructor builds the widgets but opens no query: InitRefresh takes
 * the client, course and order from the fields, builds the statement with NotesListSql and fills
 * the grid. SetCourseFilter merely stores the course, so InitRefresh has to follow it. The
 * commands pass their work to the card note functions of LabPage and then reload the list.
 */
#include "records/cards/CourseNotes.h"

#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridCommands.h"
#include "records/cards/LabPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

// Writing needs both the caller's permission and the absence of the user's read-only right. It is
// settled once here, so a right changed later does not reach an open list.
TCourseNotesList::TCourseNotesList(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable && !HasUserFunction(ClientsReadOnlyRight)),
      FNot(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(CardTab::CourseRecords);
    FRecordsCaption = CardEditionAt(this).RecordsCaption;
    NotsL3 = new QLabel(FRecordsCaption, this);
    NotsG3 = new QTableView(this);
    NotsG3->setObjectName(QStringLiteral("NotsG3"));
    NotsG3->setSelectionBehavior(QAbstractItemView::SelectRows);
    NotsG3->setSelectionMode(QAbstractItemView::SingleSelection);
    NotsG3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NotsG3->verticalHeader()->hide();
    NotsG3->horizontalHeader()->setStretchLastSection(true);
    FNotModel = new TQueryModel(FNot.get(), this);
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_NO"), QStringLiteral("ID"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_DATE"), QStringLiteral("Дата"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_TITLE"), QStringLiteral("Титул записи"));
    FNotModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("Специалист"));
    FNotModel->AttachView(NotsG3);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    NotInsBtn3 = button("NotInsBtn3", QStringLiteral("&Добавить..."));
    NotUpdBtn3 = button("NotUpdBtn3", QStringLiteral("&Изменить"));
    NotDelBtn3 = button("NotDelBtn3", QStringLiteral("&Удалить"));
    RefreshBtn3 = button("RefreshNotBtn3", QStringLiteral("Обновить список"));
    // The change button is left enabled for a read-only user, and NotUpdClick makes no test of
    // FWritable either.
    NotInsBtn3->setEnabled(FWritable);
    NotDelBtn3->setEnabled(FWritable);
    // The list's pop-up menu: each item as its button.
    NotsG3->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddButtonItem(NotsG3, "NotInsItem3", QStringLiteral("&Добавить..."), NotInsBtn3);
    AddButtonItem(NotsG3, "NotUpdItem3", QStringLiteral("&Изменить"), NotUpdBtn3);
    AddButtonItem(NotsG3, "NotDelItem3", QStringLiteral("&Удалить"), NotDelBtn3);
    AddButtonItem(NotsG3, "RefreshNotItem3", QStringLiteral("Обновить список"), RefreshBtn3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {NotInsBtn3, NotUpdBtn3, NotDelBtn3, RefreshBtn3})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NotsL3);
    layout->addWidget(NotsG3, 1);
    layout->addLayout(buttons);

    connect(NotInsBtn3, &QPushButton::clicked, this, [this] { NotInsClick(); });
    connect(NotUpdBtn3, &QPushButton::clicked, this, [this] { NotUpdClick(); });
    connect(NotsG3, &QTableView::doubleClicked, this, [this] { NotUpdClick(); });
    connect(NotDelBtn3, &QPushButton::clicked, this, [this] { NotDelClick(); });
    connect(RefreshBtn3, &QPushButton::clicked, this, &TCourseNotesList::InitRefresh);
    connect(NotsG3->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A title can be clicked before the first InitRefresh, when the query has no fields to
        // name.
        if (!FNot->Active() || section >= FNot->FieldCount())
            return;
        const QString field = FNot->FieldName(section).toUpper();
        // Clicks on the date column give "NOTE_DATE", then "NOTE_DATE DESC", then "NOTE_DATE"
        // again; another column starts ascending.
        FOrder = FOrder == field ? field + QStringLiteral(" DESC") : field;
        InitRefresh();
    });
}

// Defined here because the header merely declares TQuery, and unique_ptr needs the complete type
// to delete it.
TCourseNotesList::~TCourseNotesList() = default;

void TCourseNotesList::InitRefresh()
{
    TNotesListState s;
    s.PerNo = FPerNo;
    // Zero means that no course is chosen, and the list then covers all the client's courses.
    s.ByOrd = FOrdNo != 0;
    s.OrdNo = FOrdNo;
    s.Order = FOrder;
    try {
        const TSqlText t = NotesListSql(s);
        ReopenStatement(*FNot, t.Sql, t.Params, QStringLiteral("NOTE_NO"));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // Leaves the caption and the columns as they were, since there is no new list to describe.
        return;
    }
    NotsL3->setText(FRecordsCaption + QStringLiteral(" - ") + QString::number(FNot->RecordCount()));
    static const QStringList shown{QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_DATE"),
                                   QStringLiteral("NOTE_TITLE"), QStringLiteral("PER_FULL_NAME")};
    // The statement also returns fields for the commands, such as PAS_TYPE for EditCardNote, so
    // the columns outside `shown` are hidden after each opening.
    for (int i = 0; i < FNot->FieldCount(); ++i)
        NotsG3->setColumnHidden(i, !shown.contains(FNot->FieldName(i).toUpper()));
}

bool TCourseNotesList::NotInsClick()
{
    if (!FWritable)
        return false;
    // The note takes the course of the current filter and no examination. The empty kind makes
    // InsertCardNote repeat the kind chosen last, which may have been chosen on the records page.
    const bool stored = InsertCardNote(this, FPerNo, FOrdNo, 0, {});
    InitRefresh();
    if (stored)
        FNot->Last();
    return stored;
}

bool TCourseNotesList::NotUpdClick()
{
    const bool stored = EditCardNote(*FNot);
    InitRefresh();
    return stored;
}

bool TCourseNotesList::NotDelClick()
{
    if (!FWritable)
        return false;
    const bool done = DeleteCardNote(*FNot);
    InitRefresh();
    return done;
}

// The card calls this factory when it builds the page; the list is owned by the parent it is
// given.
void RegisterCourseNotesList()
{
    RegisterClientCardTab(CardTab::CourseRecords,
                          [](double perNo, bool writable, QWidget* parent) -> QWidget* {
                              return new TCourseNotesList(perNo, writable, parent);
                          });
}
