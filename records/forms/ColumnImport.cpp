/*
 * Imports pasted or read columns as parameters, forms and parameter values, one list entry per
 * line. The three import functions share one order of work: check the offset, read and check the
 * lines into a local vector, then insert the survivors in a single transaction. Parameters and
 * forms also ask the user about existing names or codes between reading and writing, so no dialog
 * is open during the transaction. Rejected lines are explained in report.Skipped, and after a
 * successful import Written plus the number of skipped entries equals Lines. NumberedCodes stands
 * apart and just generates codes.
 */
#include "records/forms/ColumnImport.h"

#include "core/db/Database.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"
#include "records/forms/ValueRange.h"

#include <optional>

namespace {

// Keys are read whole: one longer than a key column holds is reported, never cut to a key that
// belongs to some other row.
constexpr int KeyChars = 12;

bool Integer(const QString& text, const QString& what, int line, qint64& value, QString* error)
{
    // The sign counts towards the length, so a 13-digit key is refused here even though qint64
    // could hold it.
    if (text.trimmed().size() > KeyChars) {
        if (error)
            *error = (line < 0 ? QString() : QStringLiteral("Строка %1: ").arg(line + 1)) +
                     QStringLiteral("\"%1\" длиннее %2 знаков (%3).")
                         .arg(text.trimmed())
                         .arg(KeyChars)
                         .arg(what);
        return false;
    }
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    if (!ok && error)
        *error = line < 0 ? QStringLiteral("\"%1\" не является целым числом (%2).").arg(text, what)
                          : QStringLiteral("Строка %1: \"%2\" не является целым числом (%3).")
                                .arg(line + 1)
                                .arg(text, what);
    return ok;
}

// A form's key is never below zero, whatever the column and its offset give.
QString NegativeFormKey(int line, qint64 key)
{
    return QStringLiteral("Строка %1: ID формы %2 меньше нуля").arg(line + 1).arg(key);
}

// One parameter line after checking, with offsets already applied, kept until the questions are
// answered and writing starts.
struct TLine
{
    int Index = 0;
    qint64 Form = 0;
    // Empty when the line gave no key; a new one is then drawn at writing time.
    std::optional<qint64> Key;
    // Zero stands for no parent.
    qint64 Parent = 0;
    QString Code;
    QString Name;
    std::optional<double> Min;
    std::optional<double> Max;
    QString Unit;
    // Smallest key of a parameter with the same name or code, or zero when there is none.
    double Existing = 0;
    // Set by the user's answer: link the existing parameter to the form instead of inserting a new
    // one.
    bool UseExisting = false;
};

} // namespace

// False means that the import stopped with an error text before anything was written. Skipped
// lines alone still give true, so the caller has to look at the report as well.
bool ImportParameterColumns(const TParColumns& c, const TParImportOptions& o,
                            TColumnImportReport& report, QString* error)
{
    report = TColumnImportReport();
    // An offset must be a number even when no shift is wanted: "0" passes, while empty text ends
    // the import here.
    qint64 formOffset = 0;
    qint64 parOffset = 0;
    if (!Integer(o.FormOffset, QStringLiteral("смещение ID форм"), -1, formOffset, error) ||
        !Integer(o.ParOffset, QStringLiteral("смещение ID параметров"), -1, parOffset, error))
        return false;
    // Every line is read first: a line with a bad number is reported and left out, and the others
    // go on.
    std::vector<TLine> lines;
    // Keys accepted so far in this run. They aren't in the database yet, so the count query
    // further down can't find them.
    QList<qint64> keys;
    // The names decide how many lines there are. The other columns are read with value(i), so a
    // shorter column simply yields empty cells.
    for (int i = 0; i < c.Names.size(); ++i) {
        QString bad;
        ++report.Lines;
        TLine l;
        l.Index = i;
        l.Name = c.Names[i].left(255);
        if (l.Name.trimmed().isEmpty()) {
            report.Skipped << QStringLiteral("Строка %1: нет наименования").arg(i + 1);
            continue;
        }
        l.Code = c.Codes.value(i).left(10).trimmed();
        // When attaching to a given form, the form column and the form offset are both ignored.
        // Otherwise a form cell is required, since an empty one fails the integer check.
        if (o.AttachToForm)
            l.Form = qint64(o.FormNo);
        else if (!Integer(c.Forms.value(i), QStringLiteral("форма"), i, l.Form, &bad)) {
            report.Skipped << bad;
            continue;
        } else {
            // The sign is tested after the shift: form 7 with offset 1000 becomes 1007, while form
            // 7 with offset -10 becomes -3 and is skipped.
            l.Form += formOffset;
            if (l.Form < 0) {
                report.Skipped << NegativeFormKey(i, l.Form);
                continue;
            }
        }
        const QString key = c.Keys.value(i).trimmed();
        if (!key.isEmpty()) {
            qint64 k = 0;
            if (!Integer(key, QStringLiteral("PAS_NO"), i, k, &bad)) {
                report.Skipped << bad;
                continue;
            }
            // Own key and parent get the same offset, which keeps the links between imported lines
            // intact: with offset 500, key 12 becomes 512, and a child naming parent 12 points to
            // 512 too.
            l.Key = k + parOffset;
        }
        const QString parent = c.Parents.value(i).trimmed();
        // An empty cell leaves the parent at zero without adding the offset, so a top-level
        // parameter isn't shifted under some other one.
        if (!parent.isEmpty()) {
            if (!Integer(parent, QStringLiteral("родитель"), i, l.Parent, &bad)) {
                report.Skipped << bad;
                continue;
            }
            l.Parent += parOffset;
        }
        const QString range = c.Ranges.value(i).trimmed();
        if (!range.isEmpty()) {
            const TValueRange r = ParseValueRange(range);
            // Unlike the other checks, an unreadable range ends the whole import rather than
            // skipping its line. The transaction hasn't been opened yet, so no row has been
            // inserted.
            if (!r.Low) {
                if (error)
                    *error = QStringLiteral("Строка %1: \"%2\" не является числом (Min - Max).")
                                 .arg(i + 1)
                                 .arg(range);
                return false;
            }
            // A single number serves as both bounds, so 5 gives Min 5 and Max 5, whereas a range
            // from 3 to 7 gives 3 and 7.
            l.Min = r.Low;
            l.Max = r.IsRange ? r.High : r.Low;
        }
        l.Unit = c.Units.value(i).trimmed();
        // A key some parameter (or an earlier line) holds already cannot be written.
        if (l.Key &&
            (keys.contains(*l.Key) ||
             SelectInt(QStringLiteral("select count(*) from PARAMETERS where PAS_NO = :No"),
                       {{QStringLiteral("No"), double(*l.Key)}}) > 0)) {
            report.Skipped << QStringLiteral("Строка %1: параметр с ID %2 уже существует")
                                  .arg(i + 1)
                                  .arg(*l.Key);
            continue;
        }
        // The key is noted only once the line has passed its checks, so a skipped line doesn't
        // block a later one with the same key.
        if (l.Key)
            keys << *l.Key;
        // ByName chooses which column identifies an existing parameter. Both comparisons ignore
        // case, and min() settles on one key when several match. An empty code is never looked up,
        // otherwise lines without a code would match each other's blanks.
        l.Existing = o.ByName
                         ? SelectFloat(QStringLiteral("select min(PAS_NO) from PARAMETERS where "
                                                      "UPPER(PAS_NAME) = UPPER(:Name)"),
                                       {{QStringLiteral("Name"), l.Name}})
                     : l.Code.isEmpty()
                         ? 0
                         : SelectFloat(QStringLiteral("select min(PAS_NO) from PARAMETERS where "
                                                      "UPPER(PAS_CODE) = UPPER(:Code)"),
                                       {{QStringLiteral("Code"), l.Code}});
        lines.push_back(l);
    }
    // Then the questions.
    for (TLine& l : lines) {
        if (l.Existing == 0)
            continue;
        const QString text =
            o.ByName ? QStringLiteral("Параметр с НАИМЕНОВАНИЕМ <%1> уже существует. Вы хотите "
                                      "добавить еще одну запись с тем же наименованием? (Да - "
                                      "добавить новую запись, Нет - использовать существующую)")
                           .arg(l.Name)
                     : QStringLiteral("Параметр с КОДОМ <%1> уже существует. Вы хотите добавить "
                                      "еще одну запись с тем же кодом? (Да - добавить новую "
                                      "запись, Нет - использовать существующую)")
                           .arg(l.Code);
        // Yes adds a second parameter with the same name or code, so it is the No answer that
        // selects the existing one.
        l.UseExisting = !AskYesNo(text);
    }
    // Then one transaction.
    TTransactionScope scope(MainDatabase());
    for (const TLine& l : lines) {
        double pasNo = l.Existing;
        // With an existing parameter, the key, parent, range and unit of the line are dropped: the
        // stored parameter stays as it is and just gains a link to the form.
        if (!l.UseExisting) {
            pasNo = l.Key ? double(*l.Key) : NewTableKey(150);
            double unitNo = 0;
            if (!l.Unit.isEmpty()) {
                // The unit is compared as written, without the UPPER used for names and codes. One
                // that isn't found is added, with the same text as denotation and name.
                unitNo = SelectFloat(
                    QStringLiteral("select min(UNIT_NO) from UNITS where UNIT_DENOTE = :Unit"),
                    {{QStringLiteral("Unit"), l.Unit}});
                if (unitNo == 0) {
                    unitNo = NewTableKey(186);
                    ExecSqlText(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE, "
                                               "UNIT_NAME) values (:No, :Unit, :Unit)"),
                                {{QStringLiteral("No"), unitNo},
                                 {QStringLiteral("Unit"), l.Unit.left(20)}});
                }
            }
            // A line without a range is stored with zeros as both bounds, not with nulls; a
            // missing unit or parent likewise becomes zero.
            ExecSqlText(
                QStringLiteral("insert into PARAMETERS (PAS_NO, PAS_PAS_NO, PAS_CODE, PAS_NAME, "
                               "PAS_VALMIN, PAS_VALMAX, PAS_TYPE, PAS_UNIT_NO) values (:No, "
                               ":Parent, :Code, :Name, :Min, :Max, :Type, :Unit)"),
                {{QStringLiteral("No"), pasNo},
                 {QStringLiteral("Parent"), double(l.Parent)},
                 {QStringLiteral("Code"), l.Code},
                 {QStringLiteral("Name"), l.Name},
                 {QStringLiteral("Min"), l.Min ? QVariant(*l.Min) : QVariant(0.0)},
                 {QStringLiteral("Max"), l.Max ? QVariant(*l.Max) : QVariant(0.0)},
                 {QStringLiteral("Type"), o.Type},
                 {QStringLiteral("Unit"), unitNo}});
        }
        // The link is written for new and reused parameters alike, so Written counts linked lines
        // and not created parameters.
        ExecSqlText(QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO) values "
                                   "(:PilNo, :PliNo, :PasNo)"),
                    {{QStringLiteral("PilNo"), NewTableKey(151)},
                     {QStringLiteral("PliNo"), double(l.Form)},
                     {QStringLiteral("PasNo"), pasNo}});
        ++report.Written;
    }
    // Reached after the last insert; an exception from any statement above leaves the function
    // before the commit.
    scope.Commit();
    return true;
}

// Works in three passes: check the lines, ask about codes in use, insert the accepted forms. Only
// a bad offset returns false; line errors and declined codes go to the report.
bool ImportFormColumns(const TFormColumns& c, const QString& offsetText, double kindNo,
                       TColumnImportReport& report, QString* error)
{
    report = TColumnImportReport();
    qint64 offset = 0;
    if (!Integer(offsetText, QStringLiteral("смещение ID форм"), -1, offset, error))
        return false;
    struct TForm
    {
        // Kept because the question comes in a later pass, where the position in the vector no
        // longer matches the source line.
        int Index = 0;
        std::optional<qint64> Key;
        QString Code;
        QString Name;
        // True when the code is in PARLISTS or on an earlier line of this import that passed its
        // checks.
        bool CodeExists = false;
    };
    std::vector<TForm> forms;
    QList<qint64> keys;
    QStringList codes;
    for (int i = 0; i < c.Names.size(); ++i) {
        ++report.Lines;
        TForm f;
        f.Index = i;
        // Cutting comes before trimming, so a cell of blanks ends up empty and is rejected below
        // as having no name.
        f.Name = c.Names[i].left(128).trimmed();
        f.Code = c.Codes.value(i).left(10).trimmed();
        const QString key = c.Keys.value(i).trimmed();
        if (!key.isEmpty()) {
            qint64 k = 0;
            QString bad;
            if (!Integer(key, QStringLiteral("ID"), i, k, &bad)) {
                report.Skipped << bad;
                continue;
            }
            f.Key = k + offset;
            // Checked after the offset is added, so key 7 with offset -10 is refused as -3.
            if (*f.Key < 0) {
                report.Skipped << NegativeFormKey(i, *f.Key);
                continue;
            }
        }
        if (f.Name.isEmpty()) {
            report.Skipped << QStringLiteral("Строка %1: нет наименования").arg(i + 1);
            continue;
        }
        if (f.Key && (keys.contains(*f.Key) ||
                      SelectInt(QStringLiteral("select count(*) from PARLISTS where PLI_NO = :No"),
                                {{QStringLiteral("No"), double(*f.Key)}}) > 0)) {
            report.Skipped
                << QStringLiteral("Строка %1: форма с ID %2 уже существует").arg(i + 1).arg(*f.Key);
            continue;
        }
        // Unlike a duplicate key, a duplicate code doesn't reject the line; it only leads to a
        // question. If two lines carry the code A1 and the table doesn't, the first goes through
        // unasked and the second is asked about. Blank codes never count as duplicates, although
        // they are added to the list too.
        f.CodeExists =
            !f.Code.isEmpty() &&
            (codes.contains(f.Code) ||
             SelectInt(QStringLiteral("select count(*) from PARLISTS where PLI_CODE = :Code"),
                       {{QStringLiteral("Code"), f.Code}}) > 0);
        if (f.Key)
            keys << *f.Key;
        codes << f.Code;
        forms.push_back(f);
    }
    std::vector<TForm> accepted;
    for (const TForm& f : forms) {
        // Only Yes keeps the form. No and Cancel both leave out this one form, and the loop goes
        // on to the next.
        if (f.CodeExists &&
            Dialogs().Question(QStringLiteral("Группа с КОДОМ <%1> уже существует. Вы хотите "
                                              "добавить еще одну запись с тем же кодом?")
                                   .arg(f.Code),
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                               QMessageBox::No) != QMessageBox::Yes) {
            report.Skipped
                << QStringLiteral("Строка %1: код %2 уже есть").arg(f.Index + 1).arg(f.Code);
            continue;
        }
        accepted.push_back(f);
    }
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    for (const TForm& f : accepted) {
        // A given key is used as it is after the offset; a form without one takes the next value
        // of the sequence.
        const double key =
            f.Key ? double(*f.Key) : double(db.NextSequenceValue(QStringLiteral("PLI_NO_SEQ")));
        // A kindNo of zero is stored as null, meaning that the form has no kind.
        ExecSqlText(QStringLiteral("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_PLT_NO) "
                                   "values (:No, :Code, :Name, :Kind)"),
                    {{QStringLiteral("No"), key},
                     {QStringLiteral("Code"), f.Code},
                     {QStringLiteral("Name"), f.Name},
                     {QStringLiteral("Kind"), kindNo != 0 ? QVariant(kindNo) : QVariant()}});
        ++report.Written;
    }
    scope.Commit();
    return true;
}

// Adds values to parameters that must already exist; nothing is asked and no parameter is created.
// The Parameters column sets the number of lines, and a line needs a text, a number or both.
bool ImportValueColumns(const TValueColumns& c, const QString& offsetText,
                        TColumnImportReport& report, QString* error)
{
    report = TColumnImportReport();
    qint64 offset = 0;
    if (!Integer(offsetText, QStringLiteral("смещение ID параметров"), -1, offset, error))
        return false;
    struct TValue
    {
        qint64 Parameter = 0;
        QString Text;
        std::optional<double> Number;
    };
    std::vector<TValue> values;
    for (int i = 0; i < c.Parameters.size(); ++i) {
        ++report.Lines;
        TValue v;
        v.Text = c.Texts.value(i).left(255).trimmed();
        const QString number = c.Numbers.value(i).left(255).trimmed();
        // Tested before the parameter key, so a line with no value is reported as such even when
        // its key is bad too.
        if (v.Text.isEmpty() && number.isEmpty()) {
            report.Skipped << QStringLiteral("Строка %1: нет значения").arg(i + 1);
            continue;
        }
        QString bad;
        if (!Integer(c.Parameters[i], QStringLiteral("параметр"), i, v.Parameter, &bad)) {
            report.Skipped << bad;
            continue;
        }
        v.Parameter += offset;
        if (!number.isEmpty()) {
            // The one number parser: a comma or a point.
            v.Number = TextToFloat(number);
            // A bad number drops the whole line, even if it also has a usable text.
            if (!v.Number) {
                report.Skipped << QStringLiteral("Строка %1: \"%2\" не является числом.")
                                      .arg(i + 1)
                                      .arg(number);
                continue;
            }
        }
        // The lookup uses the shifted key: parameter 12 with offset 500 must exist as 512.
        if (SelectInt(QStringLiteral("select count(*) from PARAMETERS where PAS_NO = :No"),
                      {{QStringLiteral("No"), double(v.Parameter)}}) == 0) {
            report.Skipped
                << QStringLiteral("Строка %1: нет параметра с ID %2").arg(i + 1).arg(v.Parameter);
            continue;
        }
        values.push_back(v);
    }
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    for (const TValue& v : values) {
        // A line with text alone stores null as its number, which keeps it distinct from a real
        // zero.
        ExecSqlText(
            QStringLiteral("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALSTR, "
                           "PRV_VALNUM) values (:No, :Par, :Text, :Number)"),
            {{QStringLiteral("No"), double(db.NextSequenceValue(QStringLiteral("PRV_NO_SEQ")))},
             {QStringLiteral("Par"), double(v.Parameter)},
             {QStringLiteral("Text"), v.Text},
             {QStringLiteral("Number"), v.Number ? QVariant(*v.Number) : QVariant()}});
        ++report.Written;
    }
    scope.Commit();
    return true;
}

// Numbers run upwards from start without padding: form code AB, start 3 and count 2 give AB-3 and
// AB-4. A count of zero or less gives an empty list.
QStringList NumberedCodes(const QString& formCode, int start, int count)
{
    QStringList codes;
    for (int n = 0; n < count; ++n)
        codes << formCode + u'-' + QString::number(n + start);
    return codes;
}
