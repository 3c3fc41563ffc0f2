/*
 * Checks how the audit log is read, purged and shown, and how the monitor window limits the
 * statements typed into it. A TAudsFilter is turned by BuildAudsQuery into SQL text with separate
 * parameters, which the fixture runs and reduces to short strings for comparison. The window tests
 * write their rows before they build the form, because it lists them on construction, and then
 * work its combos, buttons and exports. Rights and login come from the globals IsAdmin and
 * MainState(). Pickers, the record opener and the shell opener are global hooks too, so each is
 * replaced just for one action and then put back.
 */
#include "TestDb.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "core/shell/Auds.h"
#include "core/shell/FunSel.h"
#include "core/shell/MainState.h"
#include "core/shell/Monitor.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "schema/CreateDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

class AudsTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        // Db() is needed by CreateDatabase, so the base set-up runs first.
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        // The purge test expects this number as the user of the row that the purge writes about
        // itself.
        MainState().UserPerNo = 7;
        // Tests switch this flag off halfway to see the same functions refused, so TearDown must
        // not rely on its value and sets it anew.
        IsAdmin = true;
    }
    void TearDown() override
    {
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    // Writes one row directly, without the journal functions, so that a test can choose its time
    // and user. The organisation comes before the order here but after it in the SQL; the values
    // are bound by name, so only the calls have to keep to this order. LOG_TAB_NO and the note are
    // the same in each row.
    void Log(const QDateTime& at, int user, const char* table, const char* action, int pat, int doc,
             int org, int ord, int fun)
    {
        ExecSqlText(QStringLiteral("insert into LOG (LOG_DATE, LOG_USER_NO, LOG_TABLE, "
                                   "LOG_TAB_NO, LOG_ACTION, LOG_PAT_NO, LOG_DOC_NO, LOG_ORD_NO, "
                                   "LOG_ORG_NO, LOG_FUN_NO, LOG_NOTE) values (:D, :U, :T, 1, :A, "
                                   ":P, :Doc, :Ord, :Org, :F, 'n')"),
                    {{QStringLiteral("D"), at},
                     {QStringLiteral("U"), user},
                     {QStringLiteral("T"), QString::fromUtf8(table)},
                     {QStringLiteral("A"), QLatin1String(action)},
                     {QStringLiteral("P"), pat},
                     {QStringLiteral("Doc"), doc},
                     {QStringLiteral("Ord"), ord},
                     {QStringLiteral("Org"), org},
                     {QStringLiteral("F"), fun}});
    }
    // The dates of the rows the filter lists, as "day/action".
    QStringList Listed(const TAudsFilter& f)
    {
        // Text and values come back apart: what the user typed travels as a parameter and is not
        // pasted into the SQL.
        const TAudsStatement s = BuildAudsQuery(f);
        TQuery q(Db());
        q.SetSql(s.Sql);
        for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << q.FieldByName(QStringLiteral("LOG_DATE"))
                            .AsDateTime()
                            .toString(QStringLiteral("dd HH:mm")) +
                        u'/' + q.FieldByName(QStringLiteral("LOG_ACTION")).AsString();
        return rows;
    }
    // Five rows on three days, chosen so that the filters pick different subsets. The table name
    // of the first two differs only in case, and day 11 has one row at midnight and one at 23:30
    // to test the end of a period.
    void Fixture()
    {
        const QDate d(2026, 3, 10);
        Log(QDateTime(d, QTime(9, 0)), 7, "КАРТА КЛИЕНТА", "I", 200, 0, 0, 0, 105005);
        Log(QDateTime(d, QTime(10, 0)), 8, "Карта клиента", "U", 200, 0, 0, 0, 105006);
        Log(QDateTime(d.addDays(1), QTime(0, 0)), 7, "ПЛАТЕЖНАЯ ОПЕРАЦИЯ", "D", 201, 300, 0, 0,
            105022);
        Log(QDateTime(d.addDays(1), QTime(23, 30)), 8, "ОРГАНИЗАЦИЯ", "U", 0, 0, 40, 0, 105051);
        Log(QDateTime(d.addDays(2), QTime(8, 0)), 7, "КЛИЕНТ/ СЧЕТ", "I", 201, 300, 0, 555, 105015);
    }
};

TEST_P(AudsTest, FiltersSelectTheirRows)
{
    Fixture();
    // Set changes a filter that starts out empty; Rows is what must then be listed, in order.
    struct TCase
    {
        const char* Name;
        std::function<void(TAudsFilter&)> Set;
        QStringList Rows;
    };
    const QStringList all = {"10 09:00/I", "10 10:00/U", "11 00:00/D", "11 23:30/U", "12 08:00/I"};
    const std::vector<TCase> cases = {
        {"none", [](TAudsFilter&) {}, all},
        {"operator",
         [](TAudsFilter& f) {
             // The tick and the value are separate fields. The next case gives the value without
             // the tick and gets all rows, so a value alone does not filter.
             f.ByOperator = true;
             f.OperatorNo = "8";
         },
         {"10 10:00/U", "11 23:30/U"}},
        {"operator unticked", [](TAudsFilter& f) { f.OperatorNo = "8"; }, all},
        {"data, any case",
         [](TAudsFilter& f) {
             // The typed text agrees in case with neither stored spelling, yet both rows are
             // found.
             f.ByData = true;
             f.DataText = "карта КЛИЕНТА";
         },
         {"10 09:00/I", "10 10:00/U"}},
        {"action",
         [](TAudsFilter& f) {
             // The combo's plural wording is translated to the stored letter, here U, and not
             // compared with the column as text.
             f.ByAction = true;
             f.ActionText = "Изменения";
         },
         {"10 10:00/U", "11 23:30/U"}},
        {"action, other text",
         [](TAudsFilter& f) {
             // A text that stands for no action adds no condition, even though the filter is
             // ticked.
             f.ByAction = true;
             f.ActionText = "все";
         },
         all},
        {"function",
         [](TAudsFilter& f) {
             f.ByFunction = true;
             f.FunctionNo = "105022";
         },
         {"11 00:00/D"}},
        {"client",
         [](TAudsFilter& f) {
             f.ByClient = true;
             f.ClientNo = "201";
         },
         {"11 00:00/D", "12 08:00/I"}},
        {"specialist",
         [](TAudsFilter& f) {
             // Specialist 300 stands in two rows whose tables and actions differ, so the match
             // rests on LOG_DOC_NO alone.
             f.BySpecialist = true;
             f.SpecialistNo = "300";
         },
         {"11 00:00/D", "12 08:00/I"}},
        {"organisation",
         [](TAudsFilter& f) {
             f.ByOrganisation = true;
             f.OrganisationNo = "40";
         },
         {"11 23:30/U"}},
        {"order",
         [](TAudsFilter& f) {
             // Blanks around the number are ignored, so " 555 " finds order 555. With the box
             // ticked but the text empty, as in the next case, no condition is added.
             f.ByOrder = true;
             f.OrderText = " 555 ";
         },
         {"12 08:00/I"}},
        {"order empty", [](TAudsFilter& f) { f.ByOrder = true; }, all},
        // A period ends at the midnight of its last day: that day's later entries are outside.
        {"period of one day",
         [](TAudsFilter& f) {
             // With the same day at both ends the period shrinks to one instant: the row at 11
             // March 00:00 matches, the one at 23:30 does not.
             f.ByPeriod = true;
             f.FromText = "11.03.2026";
             f.ToText = "11.03.2026";
         },
         {"11 00:00/D"}},
        {"period",
         [](TAudsFilter& f) {
             // Four of the five rows match; the one on 12 March at 08:00 lies after that day's
             // midnight.
             f.ByPeriod = true;
             f.FromText = "10.03.2026";
             f.ToText = "12.03.2026";
         },
         {"10 09:00/I", "10 10:00/U", "11 00:00/D", "11 23:30/U"}},
        {"period half filled",
         [](TAudsFilter& f) {
             // With one of the two dates missing, the period is ignored and no error is raised.
             f.ByPeriod = true;
             f.FromText = "11.03.2026";
         },
         all},
        {"combined",
         [](TAudsFilter& f) {
             // Conditions are joined with AND: client 200 has two rows, and only the one of 09:00
             // is a new record.
             f.ByClient = true;
             f.ClientNo = "200";
             f.ByAction = true;
             f.ActionText = "Новые записи";
         },
         {"10 09:00/I"}},
        // A quote in the typed text is a value, not SQL.
        {"quote",
         [](TAudsFilter& f) {
             // Pasted into the statement, this text would make the condition true for each row.
             // The empty result shows that it was compared as a whole.
             f.ByData = true;
             f.DataText = "x' or '1'='1";
         },
         {}},
    };
    for (const TCase& c : cases) {
        // Each case gets a new filter, so ticks set by an earlier one cannot add up.
        TAudsFilter f;
        c.Set(f);
        EXPECT_EQ(Listed(f), c.Rows) << c.Name;
    }
}

// A plain TEST without a database: the typed texts are converted while the statement is being
// built, so errors show up before anything is run.
TEST(AudsFilterTest, BadNumbersAndDatesAreReported)
{
    TAudsFilter order;
    order.ByOrder = true;
    // The text starts with a valid number; the exception shows that the whole of it must convert,
    // not just the leading 12.
    order.OrderText = QStringLiteral("12; delete from LOG");
    EXPECT_THROW(BuildAudsQuery(order), EConvertError);
    TAudsFilter period;
    period.ByPeriod = true;
    // 31 February has the right form but does not exist. The end date is valid, so the exception
    // has to come from this one.
    period.FromText = QStringLiteral("31.02.2026");
    period.ToText = QStringLiteral("01.03.2026");
    EXPECT_THROW(BuildAudsQuery(period), EConvertError);
    // Letter and wording are translated in both directions, C to its text here and a text to M in
    // the next line.
    EXPECT_EQ(AuditActionText(QStringLiteral("C")), QStringLiteral("Очистка таблицы"));
    EXPECT_EQ(AuditActionLetter(QStringLiteral("Перенос данных")), QStringLiteral("M"));
}

TEST_P(AudsTest, PurgeDeletesThePeriodAndJournalsItself)
{
    Fixture();
    TScriptedDialogs dialogs;
    // The purge asks before it deletes, so the answer must be waiting before the call.
    dialogs.QueueAnswer(QMessageBox::Yes);
    // Day 11's entry at midnight goes; its entry after midnight stays, as the list shows it.
    EXPECT_EQ(PurgeAuditPeriod(QDate(2026, 3, 10), QDate(2026, 3, 11)), 3);
    // Of five rows three went, which leaves two. The purge's own row, a D on the table LOG, is
    // left out by the condition.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from LOG where LOG_ACTION <> 'D' or "
                                       "LOG_TABLE <> 'LOG'")),
              2);
    // The row of organisation 40 is the one of day 11 at 23:30, the nearest to the boundary that
    // must survive.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from LOG where LOG_ORG_NO = 40")), 1);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from LOG where LOG_TABLE = 'LOG'"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_ACTION")).AsString(), QStringLiteral("D"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_USER_NO")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_NOTE")).AsString(),
              QStringLiteral("Аудит: Удаление данных за период с10.03.2026 по 11.03.2026. "
                             "Выполнено пользователем: VAREZURO / "));
    // The message says what went: to day 11's midnight, day 11 after it kept.
    EXPECT_TRUE(dialogs.ShownTexts().contains(
        QStringLiteral("Данные аудита с 10.03.2026 00:00 по 11.03.2026 00:00 удалены (записей: "
                       "3); записи за 11.03.2026 после 00:00 сохранены.")))
        << dialogs.ShownTexts().join(u'|').toStdString();

    // Declined: nothing happens; another user: refused without a question.
    dialogs.QueueAnswer(QMessageBox::No);
    // A purge that was not carried out returns -1 and not a number of rows.
    EXPECT_EQ(PurgeAuditPeriod(QDate(2026, 1, 1), QDate(2027, 1, 1)), -1);
    IsAdmin = false;
    EXPECT_EQ(PurgeAuditPeriod(QDate(2026, 1, 1), QDate(2027, 1, 1)), -1);
    // The two kept rows and the purge's own one make three: neither refused call deleted anything
    // or wrote a further row.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from LOG")), 3);
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

TEST_P(AudsTest, TheWindowListsTheLastWeekAndFollowsItsCombos)
{
    // The window's period is counted from the current day, so the rows are placed relative to
    // today and not on fixed dates.
    const QDate today = QDate::currentDate();
    Log(QDateTime(today, QTime(0, 5)), 7, "X", "U", 0, 0, 0, 0, 0);
    Log(QDateTime(today.addDays(-7), QTime(12, 0)), 7, "X", "I", 0, 0, 0, 0, 0);
    Log(QDateTime(today.addDays(-9), QTime(12, 0)), 7, "X", "U", 0, 0, 0, 0, 0);
    TScriptedDialogs dialogs;
    TAudsForm form;
    // The rows of today and of seven days ago are listed; the one of nine days ago lies before the
    // period.
    EXPECT_EQ(form.TabQuery().RecordCount(), 2);
    EXPECT_TRUE(form.DelPeriodItem->isEnabled());
    form.ActE->setCurrentText(QStringLiteral("Изменения"));
    // Qt emits textActivated only when a person chooses an entry, not for setCurrentText, so the
    // test emits it to make the window tick the box and read again.
    Q_EMIT form.ActE->textActivated(QStringLiteral("Изменения"));
    EXPECT_TRUE(form.ActCB->isChecked());
    // Two rows are updates, but the one of nine days ago is still shut out by the period.
    EXPECT_EQ(form.TabQuery().RecordCount(), 1);
    // The title describes the row the window stands on, so it has to follow the new list.
    EXPECT_EQ(form.NoteGB->title(), QStringLiteral("Действие: ИЗМЕНЕНИЕ"));

    QTemporaryDir dir;
    form.ExportText(dir.filePath(QStringLiteral("a.txt")));
    QFile text(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(body.startsWith(QStringLiteral("Аудит работы пользователей")));
    EXPECT_TRUE(body.contains(QStringLiteral("Содержание действия")));
    // The list export on the spreadsheet helper: captions on row 5, field names on row 6, a
    // blank row, the rows from row 8, and the workbook handed to the desktop.
    QList<QUrl> opened;
    // The opener is replaced by one that only notes the address, so the export starts no program
    // on the test machine.
    const TShellOpener previousOpener = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    form.ExportExcel(dir.filePath(QStringLiteral("a.xlsx")));
    // The previous opener is put back before the checks, so that a failed ASSERT below cannot
    // leave a hook with a dangling reference to opened.
    SetShellOpener(previousOpener);
    EXPECT_EQ(opened.size(), 1);
    TSheetData sheet;
    ASSERT_TRUE(ReadSheet(dir.filePath(QStringLiteral("a.xlsx")), QStringLiteral("Sheet1"), sheet));
    QStringList captions;
    // Sheet cells count from 1 while the model's sections count from 0; the caption is therefore
    // searched in the row and not expected at a fixed column.
    for (int c = 1; c <= sheet.ColumnCount(); ++c)
        captions << sheet.Cell(5, c);
    EXPECT_TRUE(captions.contains(form.LogG->model()->headerData(1, Qt::Horizontal).toString()))
        << captions.join(u'|').toStdString();
    EXPECT_FALSE(sheet.Cell(6, 1).isEmpty());
    // The action filter is still on, so there is exactly one data row: row 8 is filled and row 9
    // is empty.
    EXPECT_FALSE(sheet.Cell(8, 1).isEmpty());
    EXPECT_TRUE(sheet.Cell(9, 1).isEmpty());
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());

    // The calendar button fills its day and refreshes; a cancelled pick keeps the day.
    TScriptedModalRunner runner;
    // The script stands in for the user: it sets the day in the calendar dialog and reports
    // acceptance.
    runner.Queue([today](QDialog* d) {
        static_cast<TPickDateForm*>(d)->SetDate(today.addDays(-8));
        return int(QDialog::Accepted);
    });
    form.FromBtn->click();
    EXPECT_EQ(form.FromE->text(), today.addDays(-8).toString(QStringLiteral("dd.MM.yyyy")));
    runner.QueueResult(QDialog::Rejected);
    // The end date keeps its initial value, tomorrow. Since a period ends at the midnight of its
    // last day, this is what lets today's entries into the list.
    form.ToBtn->click();
    EXPECT_EQ(form.ToE->text(), today.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));

    IsAdmin = false;
    // A second window is built after the flag has changed, to see what a user without the right
    // gets from the start.
    TAudsForm other;
    EXPECT_FALSE(other.DelPeriodItem->isEnabled());
}

// A picker of the shared registry that always chooses one key.
class TOneKeyPicker : public IPicker
{
public:
    explicit TOneKeyPicker(double key) : FKey(key) {}
    // The request is ignored, and only the key is filled in; the tests therefore expect the bare
    // number in the edit field.
    bool Execute(const TPickRequest&, TPickResult& result) override
    {
        result.Key = FKey;
        return true;
    }

private:
    double FKey;
};

TEST_P(AudsTest, KeyFiltersUseTheirPickersAndTheCardOpensTheClient)
{
    const QDateTime now(QDate::currentDate(), QTime(0, 1));
    // The two rows share no key, so each filter below leaves exactly one: client 200, specialist
    // 300 and organisation 40 pick this row, operator 8 and function 105022 the next.
    Log(now, 7, "КАРТА КЛИЕНТА", "U", 200, 300, 40, 0, 105006);
    Log(now.addSecs(60), 8, "X", "U", 201, 0, 0, 0, 105022);
    // Returns a factory, not a picker: each call of the factory creates a new picker, and the key
    // is copied into it, so it does not depend on this scope.
    const auto fixed = [](double key) {
        return [key] { return std::unique_ptr<IPicker>(new TOneKeyPicker(key)); };
    };
    TAudsForm form;
    ASSERT_EQ(form.TabQuery().RecordCount(), 2);
    TScriptedModalRunner runner;
    struct TCase
    {
        const char* Button;
        TPickerKind Kind;
        double Key;
        QLineEdit* Edit;
        QCheckBox* Box;
    };
    // The operator and the specialist use the same kind of picker with different keys, which is
    // why a picker is registered for each case and not once for all.
    const TCase cases[] = {
        {"OperBtn", TPickerKind::Doc, 8, form.OperE, form.OperCB},
        {"PatBtn", TPickerKind::Pat, 200, form.PatE, form.PatCB},
        {"DocBtn", TPickerKind::Doc, 300, form.DocE, form.DocCB},
        {"OrgBtn", TPickerKind::Org, 40, form.OrgE, form.OrgCB},
    };
    for (const TCase& c : cases) {
        // Registering returns the factory that was in place, and it goes back straight after the
        // click, so the next case and later tests find the registry unchanged.
        const TPickerFactory previous = RegisterPicker(c.Kind, fixed(c.Key));
        form.findChild<QPushButton*>(QLatin1String(c.Button))->click();
        RegisterPicker(c.Kind, previous);
        EXPECT_EQ(c.Edit->text(), QString::number(qint64(c.Key))) << c.Button;
        EXPECT_TRUE(c.Box->isChecked()) << c.Button;
        EXPECT_EQ(form.TabQuery().RecordCount(), 1) << c.Button;
        // A real click is used, so that the window reacts and reads again. The list must be back
        // to two rows before the next filter is tried.
        c.Box->click(); // off again
        EXPECT_EQ(form.TabQuery().RecordCount(), 2) << c.Button;
    }
    // The function: "Выбор функции".
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TFunSelForm*>(d);
        EXPECT_NE(f, nullptr);
        // The script has to return a value even when the dialog is of the wrong type; a null
        // pointer must not reach SelectFunction.
        if (!f)
            return 2;
        f->SelectFunction(105022);
        return 1;
    });
    form.findChild<QPushButton*>(QStringLiteral("FunBtn"))->click();
    EXPECT_EQ(form.FunE->text(), QStringLiteral("105022"));
    EXPECT_EQ(form.TabQuery().RecordCount(), 1);
    // A cancelled picker leaves the filter as it was.
    runner.QueueResult(QDialog::Rejected);
    form.findChild<QPushButton*>(QStringLiteral("FunBtn"))->click();
    EXPECT_EQ(form.FunE->text(), QStringLiteral("105022"));

    // "Карта клиента" opens the client of the row.
    form.FunCB->click();
    double opened = 0;
    // The opener only records the key it is asked for, so no client card is opened during the
    // test.
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::Patient, [&opened](double key) {
            opened = key;
            return false;
        });
    // The button takes the client from the current row, so the query is first moved to the row of
    // client 201; without that the check could meet client 200.
    ASSERT_TRUE(form.TabQuery().Locate(QStringLiteral("LOG_PAT_NO"), 201));
    form.CardBtn->click();
    RegisterRecordOpener(RecordForm::Patient, previous);
    EXPECT_EQ(opened, 201);
}

TEST_P(AudsTest, TheMonitorWindowIsDisabledForOthersAndRefusesUsers)
{
    TScriptedDialogs dialogs;
    {
        // The inner block destroys the administrator's window before the right is withdrawn, so
        // the second window starts on its own.
        TMonitorForm admin;
        EXPECT_TRUE(admin.ExecBtn->isEnabled());
        EXPECT_TRUE(admin.TabP->text().startsWith(QStringLiteral("Таблицы Karvelin - ")));
        // The table of users is closed even to an administrator, and the check must recognise its
        // name in this mixed spelling.
        admin.SQLTextE->setCurrentText(QStringLiteral("select USE_NAME from Users"));
        admin.ExecBtnClick();
        EXPECT_TRUE(dialogs.ShownTexts().contains(QStringLiteral("Информация закрыта.")));
        admin.SQLTextE->setCurrentText(QStringLiteral("select UNIT_NAME from UNITS"));
        admin.ExecBtnClick();
        // An ordinary table is listed, so the refusal above concerned the table and not the window
        // as a whole.
        EXPECT_GT(admin.SQLG->model()->rowCount(), 0);
    }
    IsAdmin = false;
    // The texts of the administrator's part are dropped, so that the refusal found below belongs
    // to the second window.
    dialogs.Clear();
    TMonitorForm other;
    EXPECT_FALSE(other.ExecBtn->isEnabled());
    EXPECT_FALSE(other.ClearBtn->isEnabled());
    EXPECT_FALSE(other.TabG->isEnabled());
    EXPECT_FALSE(other.TabQuery().Active()); // nothing of the database is shown
    // A command reached another way is refused too.
    other.SQLTextE->setCurrentText(QStringLiteral("delete from UNITS"));
    // Calling the handler directly bypasses the disabled button and shows that the handler tests
    // the right itself.
    other.ExecBtnClick();
    EXPECT_TRUE(dialogs.ShownTexts().contains(QStringLiteral("Нет доступа.")));
    // The message alone would not prove that the statement was held back, so the table is counted
    // too.
    EXPECT_GT(SelectInt(QStringLiteral("select count(*) from UNITS")), 0);
}

// The action's letter and its calculated text stand in columns of their own; the window, when
// activated, sets the main window's active form code 3, and 72 once another window is active.
TEST_P(AudsTest, ActionColumnsAndTheActiveFormCode)
{
    Log(QDateTime::currentDateTime(), 7, "X", "D", 0, 0, 0, 0, 0);
    TAudsForm form;
    const QAbstractItemModel* m = form.LogG->model();
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Код"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Действие"));
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("D"));
    // The wording is produced by the column's delegate when it is drawn, so it is asked for here
    // with the model's own value, as the view would do.
    QStyledItemDelegate* calc =
        qobject_cast<QStyledItemDelegate*>(form.LogG->itemDelegateForColumn(2));
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->displayText(m->index(0, 2).data(), QLocale()), QStringLiteral("Удаление"));

    // The code starts with a value that is neither 3 nor 72, so both changes below must come from
    // the window.
    MainState().ActiveFormCode = 27;
    form.show();
    form.activateWindow();
    // Activation is reported by the window system with a delay; checking the code without waiting
    // could still read the old value.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(MainState().ActiveFormCode, 3);
    // A bare widget is enough: what counts is that the audit window loses its activation to
    // another top-level window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(MainState().ActiveFormCode, 72);
}

KV_INSTANTIATE_ENGINES(AudsTest);

} // namespace
