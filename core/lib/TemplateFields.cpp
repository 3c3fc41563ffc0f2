/*
 * Copies the lines of a parameter template into a record's field rows, and moves picked values and
 * reference tokens between the database, the pickers and rich edits. Both value functions go
 * through PickValue, which chooses the picker and brings its answer into one shape.
 * EditTemplateRef chains the rest: it parses the selected token, asks for a value and writes it
 * over the selection. No state is kept between calls.
 */
#include "core/lib/TemplateFields.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Lookups.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/Dialogs.h"

#include <QTextCursor>
#include <QTextEdit>

#include <cmath>
#include <exception>

namespace {

constexpr int LongTextType = 2;

const QString ReplaceQuestion = QStringLiteral("Содержимое записи будет ПОЛНОСТЬЮ ЗАМЕНЕНО текстом "
                                               "из выбранного шаблона. Продолжить работу?");

double ParamTemplate(double pasNo)
{
    return SelectFloat(QStringLiteral("select PAS_PLI_NO from PARAMETERS where PAS_NO = :PasNo"),
                       {{QStringLiteral("PasNo"), pasNo}});
}

// What a parameter's value picker gave.
struct TParamPick
{
    bool Ok = false;
    bool FromTemplate = false;
    QString Text;
    // Stays 0 when the picked row has no PAS_TYPE, which FillParamValue then treats as not a long
    // text.
    int Type = 0; // of the parameter chosen in a template of texts
    QVariant Long;
};

// The two pickers name their text column differently, TEXT for a template and PRV_VALSTR for
// stored values, so callers get it here under one name. After Cancel FromTemplate may be set while
// the rest is empty, so Ok has to be tested first.
TParamPick PickValue(double pasNo)
{
    TParamPick pick;
    const double pliNo = ParamTemplate(pasNo);
    pick.FromTemplate = pliNo != 0;
    const TLibPickResult r = pick.FromTemplate
                                 ? LibPickers().Pick({TLibPicker::TemplateTexts, pliNo})
                                 : LibPickers().Pick({TLibPicker::ParValue, pasNo});
    if (!r.Ok)
        return pick;
    pick.Ok = true;
    pick.Text = r.Text(pick.FromTemplate ? QStringLiteral("TEXT") : QStringLiteral("PRV_VALSTR"));
    pick.Type = r.Values.value(QStringLiteral("PAS_TYPE")).toInt();
    pick.Long = r.Values.value(QStringLiteral("PRV_VALLONG"));
    return pick;
}

// The type of the value decides how it is read: a byte array is decoded as a rich text blob,
// anything else is shown as plain text. An empty array and an invalid value both leave the edit
// empty, so old text does not survive a pick without a long value.
void SetLongText(QTextEdit* edit, const QVariant& value)
{
    if (!edit)
        return;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty())
            edit->clear();
        else
            BlobToRichText(bytes, edit->document());
    } else {
        edit->setPlainText(value.toString());
    }
}

// A new kind must also have three letters, because ParseTemplateRefText cuts off exactly three
// characters to reach the number.
const QStringList& RefKinds()
{
    static const QStringList kinds{
        QStringLiteral("PLI"), QStringLiteral("PAS"), QStringLiteral("DLI"), QStringLiteral("DIA"),
        QStringLiteral("JLI"), QStringLiteral("JOB"), QStringLiteral("SLI"), QStringLiteral("STF")};
    return kinds;
}

QString SelectedText(const QTextEdit* edit)
{
    // The selection's paragraph separators read as line breaks.
    return edit ? edit->textCursor().selectedText().replace(QChar(0x2029), u'\n') : QString();
}

} // namespace

bool FillOrdPasFromTemplate(bool setNoteTemplate, double pliNo, double noteNo, double patNo,
                            double docNo, const QDate& date)
{
    try {
        TDatabase& db = RequireMainDatabase();
        // The old rows are deleted before the new ones exist, so both steps share this scope; an
        // exception leaves it before Commit and the deletion does not stand.
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NOTE_NO = :NoteNo"),
                    {{QStringLiteral("NoteNo"), noteNo}});
        struct TLine
        {
            QVariant PilNo, PasNo, EpaNo, Row;
        };
        // The template is read whole into memory first, and its query is gone before the inserts
        // start on the same database.
        QList<TLine> lines;
        {
            TQuery q(&db);
            q.SetSql(QStringLiteral("select PIL_NO, PIL_PAS_NO, PIL_EPA_NO, PIL_ROW from PARLIS "
                                    "where PIL_PLI_NO = :PliNo order by PIL_ROW, PIL_NO"));
            q.SetParam(QStringLiteral("PliNo"), pliNo);
            for (q.Open(); !q.Eof(); q.Next())
                lines.append(
                    {q.Fields(0).Value(), q.Fields(1).Value(), q.Fields(2).Value(),
                     q.Fields(3).IsNull() ? QVariant() : QVariant(KeyText(q.Fields(3).AsFloat()))});
        }
        // A valid date is stored as its midnight; an invalid one becomes a null OPA_DATE.
        const QDateTime day = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
        for (const TLine& line : lines)
            ExecSqlText(
                QStringLiteral("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAT_NO, OPA_DOC_NO, "
                               "OPA_PIL_NO, OPA_PAS_NO, OPA_EPA_NO, OPA_CODE, OPA_DATE) values "
                               "(:OpaNo, :NoteNo, :PatNo, :DocNo, :PilNo, :PasNo, :EpaNo, :Code, "
                               ":OpaDate)"),
                {{QStringLiteral("OpaNo"), db.NextSequenceValue(QStringLiteral("OPA_NO_SEQ"))},
                 {QStringLiteral("NoteNo"), noteNo},
                 {QStringLiteral("PatNo"), patNo},
                 {QStringLiteral("DocNo"), docNo},
                 {QStringLiteral("PilNo"), line.PilNo},
                 {QStringLiteral("PasNo"), line.PasNo},
                 {QStringLiteral("EpaNo"), line.EpaNo},
                 {QStringLiteral("Code"), line.Row},
                 {QStringLiteral("OpaDate"), day.isValid() ? QVariant(day) : QVariant()}});
        // Done before Commit, so the remembered template and the rows made from it are kept or
        // dropped together.
        if (setNoteTemplate)
            ExecSqlText(
                QStringLiteral("update NOTES set NOTE_PLI_NO = :PliNo where NOTE_NO = :NoteNo"),
                {{QStringLiteral("PliNo"), pliNo}, {QStringLiteral("NoteNo"), noteNo}});
        scope.Commit();
        return true;
    } catch (const std::exception&) {
    }
    // Reached only from the catch above, after the scope has been left, so the message does not
    // hold the savepoint open while it waits for the user.
    ShowError(QStringLiteral("Ошибка при попытке добавления полей по образцу."));
    return false;
}

bool PickParamValue(QString& value, double pasNo)
{
    if (pasNo == 0)
        return false;
    const TParamPick pick = PickValue(pasNo);
    if (!pick.Ok)
        return false;
    value = pick.Text;
    return true;
}

bool FillParamValue(QWidget* valueControl, QTextEdit* longControl, double pasNo)
{
    if (pasNo == 0)
        return true;
    const TParamPick pick = PickValue(pasNo);
    if (!pick.Ok)
        return true;
    // The order of the tests matters: the question appears only for a long text from a template. A
    // stored value skips both tests and is written without asking.
    if (pick.FromTemplate && (pick.Type != LongTextType || !AskYesNo(ReplaceQuestion)))
        return true;
    WritePickedText(valueControl, pick.Text);
    SetLongText(longControl, pick.Long);
    return true;
}

double ParseTemplateRefText(const QString& text, QString& kind)
{
    kind.clear();
    // The match is case-sensitive and looks only at the start: "PAS123" gives PAS, "pas123" and "
    // PAS123" give no kind.
    for (const QString& k : RefKinds())
        if (text.startsWith(k)) {
            kind = k;
            break;
        }
    if (kind.isEmpty())
        return 0;
    // For "PAS 123" the rest is " 123", trimmed to "123", and the result is 123. With "PAS" alone
    // the result is 0, yet the kind stays set.
    const QString rest = text.mid(3).trimmed();
    if (rest.isEmpty())
        return 0;
    bool ok = false;
    const double number = CommaToPoint(rest).toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

double ParseTemplateRef(const QTextEdit* edit, QString& kind)
{
    kind.clear();
    const QString selected = SelectedText(edit);
    if (selected.isEmpty())
        return 0;
    return ParseTemplateRefText(selected, kind);
}

void EditTemplateRef(QTextEdit* edit)
{
    QString kind;
    const double number = ParseTemplateRef(edit, kind);
    if (number == 0 || kind != u"PAS")
        return;
    QString value;
    if (!PickParamValue(value, number))
        return;
    // The token is still selected after the picker closes, so inserting the text replaces it.
    edit->textCursor().insertText(value);
}

bool InsertTemplateField(QTextEdit* edit)
{
    if (!edit)
        return false;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::TemplateField});
    const QString field = r.Text(QStringLiteral("TMG_FIELD"));
    if (!r.Ok || field.isEmpty())
        return false;
    // textCursor returns a copy. Clearing its selection first keeps the selected text from being
    // overwritten, and setting the cursor back drops the selection in the edit and puts the caret
    // after the field.
    QTextCursor cursor = edit->textCursor();
    cursor.clearSelection();
    cursor.insertText(field);
    edit->setTextCursor(cursor);
    return true;
}
