/*
 * Builds the printable list of client records. NotesListReport lays out title, column headings,
 * detail row and page number over a model; NotesListText and PrintNotesList wrap an open query in
 * a local TQueryModel and turn that report into text or a preview. The model must outlive the
 * report, so both finish their work before returning.
 */
#include "records/cards/NotesPrint.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/report/Report.h"

namespace {

int ColumnOf(QAbstractItemModel* model, const char* field)
{
    // A model of another class and a field name the query lacks both give -1.
    auto* q = qobject_cast<TQueryModel*>(model);
    if (!q || !q->Query())
        return -1;
    for (int i = 0; i < q->Query()->FieldCount(); ++i)
        if (q->Query()->FieldName(i).compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

TReport NotesListReport(QAbstractItemModel* model, const QString& title)
{
    TReport r;
    r.SetModel(model);
    r.Title(12).Cell(0, r.Width(), title).Bold().Size(13);
    auto& head = r.ColumnHeader(6);
    // The fixed columns take 125 of the width: with w = 277 the title gets 152, and the last two
    // start at 177 and 227.
    const double w = r.Width();
    head.Cell(0, 25, QStringLiteral("Дата")).Frame().Center().Bold();
    head.Cell(25, w - 125, QStringLiteral("Титул записи")).Frame().Bold();
    head.Cell(w - 100, 50, QStringLiteral("Специалист")).Frame().Bold();
    head.Cell(w - 50, 50, QStringLiteral("Параметр")).Frame().Bold();
    auto& row = r.Detail(5);
    row.Field(ColumnOf(model, "NOTE_DATE"), 0, 25).Frame().Center();
    row.Field(ColumnOf(model, "NOTE_TITLE"), 25, w - 125).Frame().Stretch();
    row.Field(ColumnOf(model, "PER_FULL_NAME"), w - 100, 50).Frame().Stretch();
    row.Field(ColumnOf(model, "PAS_NAME"), w - 50, 50).Frame().Stretch();
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right();
    return r;
}

QString NotesListText(TQuery& list, const QString& title)
{
    TQueryModel model(&list);
    return NotesListReport(&model, title).Build().ToText();
}

bool PrintNotesList(TQuery& list, const QString& title)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    TQueryModel model(&list);
    NotesListReport(&model, title).Build().ShowPreview();
    return true;
}
