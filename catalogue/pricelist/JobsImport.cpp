/*
 * Imports a price list from a spreadsheet in two passes. The first turns sheet rows into a plan of
 * groups and items, reading the database only to find duplicate groups and asking the user about
 * them. The second writes that plan in a single transaction, so a cancelled question costs
 * nothing. Items refer to a new group by its index in the plan, since its key does not exist until
 * the writing pass, and to a stored group by its key. The last function ties the passes together
 * with the dialogs and returns the text of the outcome.
 */
#include "catalogue/pricelist/JobsImport.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/pricelist/JobsData.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/SheetReader.h"
#include "core/ui/Dialogs.h"

#include <QHash>

#include <cmath>

namespace {

using CatalogueSql::Str;

// The column name is pasted into the statement, so it must be a literal from the code; only the
// value is bound. Of several matches the lowest positive key wins, and 0 means none.
qint64 FindGroup(TDatabase& db, const QString& column, const QString& value)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select JLI_NO from JOBLISTS where (%1 = :Value) and (JLI_NO > 0) "
                            "order by JLI_NO")
                 .arg(column));
    q.SetParam(QStringLiteral("Value"), value);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsLargeInt();
}

// Reads a price as typed in a sheet: blanks removed, the first comma taken as the decimal point.
std::optional<double> ParsePrice(const QString& text)
{
    // Both the plain and the no-break space can separate thousands: "1 250,50" reaches TextToFloat
    // as "1250,50".
    QString t = text.trimmed();
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    return TextToFloat(t);
}

} // namespace

TJobsImportPlan PlanJobsImport(TDatabase& db, const TSheetData& sheet,
                               const TJobsImportOptions& options, const TImportAsk& ask)
{
    TJobsImportPlan plan;
    // A last row before the first one narrows the range to the first: FirstRow 5 with LastRow 0
    // reads row 5 alone.
    const int last = std::max(options.FirstRow, options.LastRow);
    int currentGroupRow = -1;   // index in plan.Rows of the group the items join
    qint64 currentExisting = 0; // or an existing group
    // These map names and codes to plan indexes of groups to be created. Nothing is written while
    // planning, so the database cannot reveal a group that appeared earlier in the same sheet.
    QHash<QString, int> plannedNames, plannedCodes;

    for (int r = std::max(options.FirstRow, 1); r <= last; ++r) {
        if (options.RowShown)
            options.RowShown(r);
        const QString raw = sheet.Cell(r, 1);
        // The end mark is compared before trimming and in exact case, so " END" or "end" is read
        // as an ordinary row.
        if (raw == QLatin1String("END"))
            break;
        // Counted before any check, so blank and skipped rows are included.
        ++plan.RowsRead;
        const QString code = raw.trimmed();
        const QString name = sheet.Cell(r, 2).trimmed();
        const QString priceText = sheet.Cell(r, 3).trimmed();
        TJobsImportRow row;
        row.Row = r;
        const auto skip = [&](const QString& why) {
            plan.Skipped << Str("Строка %1: %2").arg(r).arg(why);
        };
        if (code.isEmpty() && name.isEmpty() && priceText.isEmpty())
            continue; // an empty row
        const int length = int(code.size());
        // The length of the trimmed code decides the kind of row: five or six characters make a
        // group, four are passed over without a note, and the rest, an empty code included, are
        // items. "A0101" is a group, "A01.001" an item.
        if (length == 5 || length == 6) {
            if (options.AttachToSelected) {
                skip(Str("строка группы пропущена: услуги прикрепляются к выделенной группе"));
                continue;
            }
            // The previous group is dropped before the name is checked, so items below a nameless
            // group end up in no group instead of joining the one above it.
            currentGroupRow = -1;
            currentExisting = 0;
            row.Kind = TImportRowKind::Group;
            row.Code = code.toUpper();
            // Case and length are settled before the duplicate search, so the comparison uses the
            // very text that would be stored.
            row.Name = name.toUpper().left(128);
            if (row.Name.isEmpty()) {
                skip(Str("у группы <%1> нет наименования").arg(row.Code));
                continue;
            }
            // Duplicates in the database or earlier in the sheet, by name and then by code.
            struct TCheck
            {
                QString Column, Value, Question;
                QHash<QString, int>* Planned;
            };
            const TCheck checks[] = {
                {QStringLiteral("JLI_NAME"), row.Name,
                 Str("Группа с наименованием <%1> уже существует. Вы хотите добавить еще одну "
                     "запись с тем же наименованием?")
                     .arg(row.Name),
                 &plannedNames},
                {QStringLiteral("JLI_CODE"), row.Code,
                 Str("Группа с кодом <%1> уже существует. Вы хотите добавить еще одну запись с "
                     "тем же кодом?")
                     .arg(row.Code),
                 &plannedCodes},
            };
            bool create = true;
            for (const TCheck& c : checks) {
                const int planned = c.Planned->value(c.Value, -1);
                // The sheet's own groups take precedence; the database is asked only when none
                // matches. Thus at most one of the two references is ever set.
                const qint64 existing = planned >= 0 ? 0 : FindGroup(db, c.Column, c.Value);
                if (planned < 0 && existing == 0)
                    continue;
                // Yes moves on to the next check, so a group that repeats both a name and a code
                // asks twice. No takes the match just found for the items that follow, and Cancel
                // abandons the whole plan.
                const QMessageBox::StandardButton answer = ask(c.Question);
                if (answer == QMessageBox::Cancel) {
                    plan.Cancelled = true;
                    return plan;
                }
                if (answer != QMessageBox::Yes) {
                    create = false;
                    row.UseExistingGroup = existing;
                    row.UsePlannedRow = planned;
                    break;
                }
            }
            if (create) {
                // Only groups that will be created are entered, so a planned index always leads to
                // a row that receives a key. A repeat accepted with Yes replaces the earlier
                // entry, and later matches go to the newer group.
                plannedNames.insert(row.Name, int(plan.Rows.size()));
                plannedCodes.insert(row.Code, int(plan.Rows.size()));
                currentGroupRow = int(plan.Rows.size());
            } else {
                // The row stays in the plan, but the writing pass inserts nothing for it; its
                // items use the reference taken here.
                row.Kind = TImportRowKind::Skipped;
                currentGroupRow = row.UsePlannedRow;
                currentExisting = row.UseExistingGroup;
            }
            plan.Rows << row;
            continue;
        }
        if (length == 4)
            continue; // a row of four characters is no price-list row
        // An item row.
        row.Kind = TImportRowKind::Item;
        row.Code = code.left(16);
        // Both names come from the same cell with different limits: a text of 300 characters keeps
        // 255 in Name and all 300 in FullName.
        row.Name = name.left(255);
        row.FullName = name.left(2048);
        if (row.Name.isEmpty()) {
            skip(Str("у услуги <%1> нет наименования").arg(row.Code));
            continue;
        }
        // A lone lower-case Latin "x" marks a heading, which gets price 0 without its price cell
        // being looked at.
        if (row.Code == QLatin1String("x")) {
            row.JobType = JobKind::Header;
            row.Price = 0;
        } else {
            row.JobType = JobKind::Service;
            const std::optional<double> price = ParsePrice(priceText);
            if (!price) {
                // The two-argument arg fills both places at once, so a "%2" typed in the price
                // cell is not itself replaced.
                skip(
                    priceText.isEmpty()
                        ? Str("у услуги <%1> не указана цена").arg(row.Name)
                        : Str("цена <%1> услуги <%2> не является числом").arg(priceText, row.Name));
                continue;
            }
            row.Price = *price;
        }
        if (options.AttachToSelected) {
            row.GroupRow = -1;
            row.ExistingGroup = options.SelectedGroup > 0 ? options.SelectedGroup : 0;
        } else {
            row.GroupRow = currentGroupRow;
            row.ExistingGroup = currentExisting;
        }
        plan.Rows << row;
    }
    return plan;
}

// Carries out the plan in order and commits at the end; an exception on the way leaves the scope
// uncommitted.
TJobsImportResult WriteJobsImport(TDatabase& db, const TJobsImportPlan& plan,
                                  const TJobsImportOptions& options)
{
    RequireJobsWritable();
    TJobsImportResult result;
    QHash<int, qint64> groupKeys; // plan index -> key
    TTransactionScope tx(&db);
    TQuery insGroup(&db), insJob(&db), insPrice(&db), insMember(&db);
    // New groups get 0 as their parent, which places them at the top level.
    insGroup.SetSql(
        QStringLiteral("insert into JOBLISTS (JLI_NO, JLI_JLI_NO, JLI_CODE, JLI_NAME, JLI_CHILDS) "
                       "values (:JliNo, 0, :Code, :Name, 0)"));
    insJob.SetSql(QStringLiteral(
        "insert into JOBS (JOB_NO, JOB_TYPE, JOB_DENOTE, JOB_NAME, JOB_NAME_FULL, JOB_NOTES, "
        "JOB_CODE2) values (:JobNo, :JobType, :Code, :Name, :FullName, null, null)"));
    insPrice.SetSql(QStringLiteral(
        "insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO) "
        "values (:JprNo, :JobNo, :TrfNo, :Cost, :CurNo)"));
    insMember.SetSql(
        QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:JliNo, :JobNo)"));

    // A group precedes its items in the plan, so its key is already in groupKeys when they need
    // it. If row 0 is a group given key 501, an item with GroupRow 0 is written to 501.
    for (int i = 0; i < plan.Rows.size(); ++i) {
        const TJobsImportRow& row = plan.Rows[i];
        if (options.RowShown)
            options.RowShown(row.Row);
        if (row.Kind == TImportRowKind::Group) {
            const qint64 key = NewTableKeyOn(db, JobListsTableNo);
            insGroup.SetParam(QStringLiteral("JliNo"), key);
            insGroup.SetParam(QStringLiteral("Code"), row.Code);
            insGroup.SetParam(QStringLiteral("Name"), row.Name);
            insGroup.ExecSql();
            groupKeys.insert(i, key);
            ++result.Groups;
            continue;
        }
        if (row.Kind != TImportRowKind::Item)
            continue;
        const qint64 group = row.GroupRow >= 0 ? groupKeys.value(row.GroupRow) : row.ExistingGroup;
        const qint64 jobNo = NewTableKeyOn(db, JobsTableNo);
        QString code = row.Code;
        // With the option on, code "12" in group 37 becomes "3712"; an item without a group keeps
        // its code.
        if (options.CodePlusGroup && group > 0)
            code = QString::number(group) + code;
        // A code that is still empty or "x" at this point is replaced by the job's own new key,
        // which gives each such job a distinct code.
        if (code.isEmpty() || code == QLatin1String("x"))
            code = QString::number(jobNo);
        insJob.SetParam(QStringLiteral("JobNo"), jobNo);
        insJob.SetParam(QStringLiteral("JobType"), row.JobType);
        // Cut again because the group prefix may have pushed the code past 16 characters.
        insJob.SetParam(QStringLiteral("Code"), code.left(16));
        insJob.SetParam(QStringLiteral("Name"), row.Name);
        insJob.SetParam(QStringLiteral("FullName"), row.FullName);
        insJob.ExecSql();
        insPrice.SetParam(QStringLiteral("JprNo"), NewTableKeyOn(db, JobPricesTableNo));
        insPrice.SetParam(QStringLiteral("JobNo"), jobNo);
        insPrice.SetParam(QStringLiteral("TrfNo"), options.TariffNo);
        insPrice.SetParam(QStringLiteral("Cost"), row.Price);
        insPrice.SetParam(QStringLiteral("CurNo"), options.CurrencyNo);
        insPrice.ExecSql();
        // An item with no group still gets its job and price, only no membership row.
        if (group > 0) {
            insMember.SetParam(QStringLiteral("JliNo"), group);
            insMember.SetParam(QStringLiteral("JobNo"), jobNo);
            insMember.ExecSql();
        }
        ++result.Items;
    }
    tx.Commit();
    return result;
}

QString RunJobsImport(TDatabase& db, const QString& fileName, const QString& sheet,
                      const TJobsImportOptions& options)
{
    if (options.TariffNo <= 0) {
        ShowWarning(Str("Тариф не задан."));
        return Str("Тариф не задан.");
    }
    // Declining returns an empty string, which sets this case apart from the others, where a text
    // is returned.
    if (Dialogs().Question(Str("Загрузить данные из файла формата MS Excel <%1>?").arg(fileName),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return {};
    TSheetData data;
    QString error;
    TSheetReading reading;
    reading.Progress = SheetReadingProgress(fileName);
    if (!ReadSheet(fileName, sheet, data, &error, reading)) {
        ShowError(error);
        return error;
    }
    const TJobsImportPlan plan = PlanJobsImport(db, data, options, [](const QString& question) {
        // No is the preselected answer, so pressing Enter reuses the group already there rather
        // than adding a second one.
        return Dialogs().Question(
            question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    });
    if (plan.Cancelled)
        return Str("Импорт отменен.");
    try {
        WriteJobsImport(db, plan, options);
    } catch (const EDatabaseError& e) {
        // Only database errors become a message here; other exceptions pass on to the caller.
        const QString text = Str("Импорт не выполнен, ничего не записано: %1").arg(e.Message);
        ShowError(text);
        return text;
    }
    // The number is that of sheet rows gone through, not of records inserted; the reasons for
    // skipped rows follow it.
    QString text = Str("Обработано %1 записей").arg(plan.RowsRead);
    if (!plan.Skipped.isEmpty())
        text += Str("\nПропущены строки:\n") + plan.Skipped.join(u'\n');
    ShowMessage(text);
    return text;
}
