// Each dictionary's own rules: the settlement chain, the street duplicate question, the territory
// and staff category checks on what changed, the categories tree, holidays and sectors.
#include "DictFixture.h"

#include "clients/dicts/DictWindows.h"
#include "clients/dicts/StatusTree.h"
#include "core/lib/LibPickers.h"
#include "core/ui/DictForm.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// Accepts a picker on the row with the key.
TScriptedModalRunner::TScript PickRow(const char* keyField, double key)
{
    // The script runs later, when the picker opens, so both values are captured by copy. For
    // keyField that copies the pointer alone: the text behind it must still exist then, as string
    // literals do.
    return [keyField, key](QDialog* d) {
        auto* form = static_cast<TDictSelForm*>(d);
        EXPECT_TRUE(form->Panel->List().Locate(QLatin1String(keyField), key));
        form->OKBtn->click();
        return 0;
    };
}

} // namespace

// Seeds two settlements for the rules below: 30 has a district, a territory and a country, 31 has
// none of them. The tests add the other rows they need themselves.
class DictRulesTest : public TDictTest
{
protected:
    void SetUp() override
    {
        TDictTest::SetUp();
        // Without this check the inserts would still run after a failed base SetUp and bury its
        // message under their own errors.
        if (HasFailure())
            return;
        Exec("insert into COUNTRY values (1, 'RU', 'Россия')");
        Exec("insert into TERRITORY (TERR_NO, TERR_NAME, TERR_CODE, TERR_CTRY_NO) values "
             "(10, 'Московская область', 50, 1)");
        // Territory 11 serves the rename test twice: its code 0 must not disturb a rename of
        // territory 10, and its name and code are the values that territory 10 is later refused.
        Exec("insert into TERRITORY (TERR_NO, TERR_NAME, TERR_CODE, TERR_CTRY_NO) values "
             "(11, 'Без кода', 0, 1)");
        Exec("insert into DISTRICTS values (20, 7, 'Одинцовский', 10)");
        // The chain is 30, district 20, territory 10, country 1, with settlement code 1; the
        // editor test collides with that code.
        Exec("insert into SETTLEMENTS values (30, 'Одинцово', 1, 20, 10, 1)");
        // Neither a code nor a parent: this row shows that the joins keep such settlements and
        // that empty codes do not collide.
        Exec("insert into SETTLEMENTS values (31, 'Звенигород', NULL, NULL, NULL, NULL)");
    }
};

TEST_P(DictRulesTest, SettlementPickerHandsBackTheWholeChain)
{
    // One variable is reused by the three calls, so the second has to overwrite what the first
    // left and the third has to leave it alone.
    TSettlementChain chain;
    Runner.Queue(PickRow("SETT_NO", 30));
    // "один" in lower case must find "Одинцово", otherwise PickRow could not locate row 30.
    ASSERT_TRUE(SelectSettlement(QStringLiteral("один"), chain));
    EXPECT_EQ(chain.SettNo, 30);
    EXPECT_EQ(chain.SettName, QStringLiteral("Одинцово"));
    EXPECT_EQ(chain.SettCode, QStringLiteral("1"));
    EXPECT_EQ(chain.DistNo, 20);
    EXPECT_EQ(chain.DistName, QStringLiteral("Одинцовский"));
    EXPECT_EQ(chain.TerrNo, 10);
    EXPECT_EQ(chain.TerrName, QStringLiteral("Московская область"));
    EXPECT_EQ(chain.CtryNo, 1);
    EXPECT_EQ(chain.CtryName, QStringLiteral("Россия"));

    // A settlement without parents (left joins keep it); a cancel keeps the chain.
    Runner.Queue(PickRow("SETT_NO", 31));
    ASSERT_TRUE(SelectSettlement(QString(), chain));
    EXPECT_EQ(chain.SettNo, 31);
    // The first call left 20 here. A picker that copied just the filled fields would keep the old
    // district, so 0 proves that missing parents are cleared.
    EXPECT_EQ(chain.DistNo, 0);
    EXPECT_TRUE(chain.CtryName.isEmpty());
    Runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(SelectSettlement(QString(), chain));
    // Still 31 from the call before: a rejected picker writes nothing back.
    EXPECT_EQ(chain.SettNo, 31);
}

TEST_P(DictRulesTest, SettlementEditorTakesTheTerritoryWithTheDistrict)
{
    // A list form over the same seeded rows, so the count below starts from settlements 30 and 31.
    TDictForm form(SettlementsDef(false));
    form.Panel->Refresh();
    // The count's tail is empty on purpose: nothing follows the count, no message number either.
    EXPECT_EQ(form.Panel->CountL->text(), QStringLiteral("Населенных пунктов: 2"));
    Runner.Queue([this](QDialog* d) {
        SetFields(d, {{QStringLiteral("SETT_NAME"), QStringLiteral("Кубинка")},
                      {QStringLiteral("SETT_CODE"), QStringLiteral("2")}});
        // The district picker is opened by the click on the next line, inside the editor's own
        // script, so its script is queued here, while the editor is already running. That is why
        // the lambda captures this.
        Runner.Queue(PickRow("DIST_NO", 20));
        d->findChild<QPushButton*>(QStringLiteral("SETT_DIST_NOEBtn"))->click();
        EXPECT_EQ(FieldText(d, QStringLiteral("SETT_DIST_NO")), QStringLiteral("Одинцовский"));
        // District 20 lies in territory 10, so one choice fills both fields.
        EXPECT_EQ(FieldText(d, QStringLiteral("SETT_TERR_NO")),
                  QStringLiteral("Московская область"));
        // A cancelled country choice leaves the country as it was.
        Runner.QueueResult(QDialog::Rejected);
        d->findChild<QPushButton*>(QStringLiteral("SETT_CTRY_NOEBtn"))->click();
        // The country is not derived from the territory, although territory 10 has country 1: the
        // field stays empty and the row is stored with a NULL country.
        EXPECT_TRUE(FieldText(d, QStringLiteral("SETT_CTRY_NO")).isEmpty());
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(form.Panel->InsertRecord());
    // The condition names each stored column, so a wrong territory or a country filled in by
    // itself gives 0.
    EXPECT_EQ(Count("select count(*) from SETTLEMENTS where SETT_NAME = 'Кубинка' and "
                    "SETT_DIST_NO = 20 and SETT_TERR_NO = 10 and SETT_CTRY_NO is null and "
                    "SETT_CODE = 2"),
              1);

    // A settlement with the code of another is refused; an empty code matches no other.
    Runner.Queue([](QDialog* d) {
        // Code 1 belongs to settlement 30, so the first OK is refused and the editor stays open
        // for the correction.
        SetFields(d, {{QStringLiteral("SETT_NAME"), QStringLiteral("Голицыно")},
                      {QStringLiteral("SETT_CODE"), QStringLiteral("1")}});
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        // Settlement 31 has no code either, so if empty codes were compared, this second OK would
        // be refused too.
        SetFields(d, {{QStringLiteral("SETT_CODE"), QString()}});
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(form.Panel->InsertRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(965)});
    EXPECT_EQ(Count("select count(*) from SETTLEMENTS where SETT_NAME = 'Голицыно' and "
                    "SETT_CODE is null"),
              1);
}

TEST_P(DictRulesTest, StreetDuplicateQuestionDecidesTheStore)
{
    // The street whose name the two inserts below repeat.
    Exec("insert into STREETS values (40, 'A1', 'Лесная', 30)");
    TDictForm form(StreetsDef(false));
    form.Panel->Refresh();
    const QString newQuestion = QStringLiteral(
        "Улица с таким наименованием уже существует. Сохранить новую запись с тем же именем ?");
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool stored;
        int rows;
    };
    // The order matters: No comes first and leaves the one seeded row, then Yes adds a second.
    // With the cases swapped, the expected row counts would no longer hold.
    for (const Case& c : {Case{QMessageBox::No, false, 1}, Case{QMessageBox::Yes, true, 2}}) {
        Dialogs_.Clear();
        Runner.Queue(EditAndOk({{QStringLiteral("STRT_NAME"), QStringLiteral("Лесная")}}));
        Dialogs_.QueueAnswer(c.answer);
        EXPECT_EQ(form.Panel->InsertRecord(), c.stored);
        // The list is cleared at the start of each pass, so exactly one question is allowed for
        // each insert.
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{newQuestion});
        EXPECT_EQ(Count("select count(*) from STREETS where STRT_NAME = 'Лесная'"), c.rows);
    }
    // Editing a street under its own name asks nothing.
    Dialogs_.Clear();
    // Inserted past the panel, so the Refresh below is needed before Locate can find key 41.
    Exec("insert into STREETS values (41, 'B2', 'Садовая', 30)");
    form.Panel->Refresh();
    form.Panel->List().Locate(QStringLiteral("STRT_NO"), 41);
    Runner.Queue(EditAndOk({{QStringLiteral("STRT_CODE"), QStringLiteral("B3")}}));
    // Street 41 keeps its name, and the duplicate check must not count the edited row itself; no
    // answer is queued for a question.
    EXPECT_TRUE(form.Panel->UpdateRecord());
    EXPECT_TRUE(Dialogs_.Shown().empty());

    // The list finds names by their beginning; the picker anywhere, in any case.
    form.Panel->SetSearchText(QStringLiteral("сад"));
    EXPECT_EQ(form.Panel->List().RecordCount(), 1);
    // "дов" stands in the middle of "Садовая", so the list's search by beginning finds nothing,
    // while the picker below finds it even when typed in capitals.
    form.Panel->SetSearchText(QStringLiteral("дов"));
    EXPECT_TRUE(form.Panel->IsEmpty());
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TDictSelForm*>(d);
        // The text passed to SelectStreet has already filtered the picker to the one street, so OK
        // takes the current row without a Locate.
        EXPECT_EQ(f->Panel->List().RecordCount(), 1);
        f->OKBtn->click();
        return 0;
    });
    double key = 0;
    QString name;
    ASSERT_TRUE(SelectStreet(QStringLiteral("ДОВ"), key, name));
    EXPECT_EQ(key, 41);
    EXPECT_EQ(name, QStringLiteral("Садовая"));
}

TEST_P(DictRulesTest, TerritoryRenameIsCheckedOnlyOnWhatChanged)
{
    // Territory 10 stays the current row through this test: a stored rename and the refused edits
    // must both leave the list on it.
    TDictForm form(TerritoriesDef());
    form.Panel->Refresh();
    form.Panel->List().Locate(QStringLiteral("TERR_NO"), 10);
    // A new name while another territory has code 0: stored (the code did not change).
    Runner.Queue([](QDialog* d) {
        SetFields(d, {{QStringLiteral("TERR_NAME"), QStringLiteral("Подмосковье")}});
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(form.Panel->UpdateRecord());
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()); // OK stores without asking again
    EXPECT_EQ(
        Count("select count(*) from TERRITORY where TERR_NO = 10 and TERR_NAME = 'Подмосковье'"),
        1);

    // A name another territory has, and a code another has: refused with their messages.
    struct Case
    {
        const char* field;
        const char* value;
        int message;
    };
    // Both values belong to territory 11, so the first case trips the name check with message 856
    // and the second the code check with 855.
    for (const Case& c : {Case{"TERR_NAME", "Без кода", 856}, Case{"TERR_CODE", "0", 855}}) {
        Dialogs_.Clear();
        Runner.Queue([c](QDialog* d) {
            SetFields(d, {{QLatin1String(c.field), QString::fromUtf8(c.value)}});
            PressOk(d);
            EXPECT_TRUE(d->isVisible());
            // The refused editor is still open, so the script itself ends it with a result that
            // stores nothing.
            return 2;
        });
        EXPECT_FALSE(form.Panel->UpdateRecord());
        // value(0) gives an empty string when nothing was shown, so a missing message fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(Dialogs_.ShownTexts().value(0), GetMes(c.message));
    }

    // OK without a change closes with result 2 and stores nothing.
    int result = -1;
    // Capturing result by reference is fine here, because UpdateRecord runs the script before the
    // variable goes out of scope.
    Runner.Queue([&result](QDialog* d) {
        PressOk(d);
        EXPECT_FALSE(d->isVisible());
        result = static_cast<QDialog*>(d)->result();
        return 0;
    });
    EXPECT_FALSE(form.Panel->UpdateRecord());
    // In Qt Accepted is 1 and Rejected is 0, so 2 is a third outcome that tells "nothing to store"
    // from both a store and a plain cancel.
    EXPECT_EQ(result, 2);
    // Leaving early on an unchanged record must not leave a transaction open.
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(DictRulesTest, StaffCategoryChecksAndTheSaveQuestionOnClose)
{
    Exec("insert into STAFF_STATUS values (1, 'ВР', 'Врачи')");
    // Category 2 plays two parts: its code МС is the one that category 1 is refused, and later a
    // person refers to it.
    Exec("insert into STAFF_STATUS values (2, 'МС', 'Медсестры')");
    TDictForm form(StaffStatusDef());
    form.Panel->Refresh();
    form.Panel->List().Locate(QStringLiteral("SST_NO"), 1);
    // Its own name with a new code checks only the code.
    Runner.Queue(EditAndOk({{QStringLiteral("SST_CODE"), QStringLiteral("ВРЧ")}}));
    // The unchanged name is not looked up again, so category 1 does not collide with itself.
    EXPECT_TRUE(form.Panel->UpdateRecord());
    EXPECT_TRUE(Dialogs_.Shown().empty());
    // A code another category has is refused.
    Runner.Queue([](QDialog* d) {
        // МС is the code of category 2, while the edited row is still category 1.
        SetFields(d, {{QStringLiteral("SST_CODE"), QStringLiteral("МС")}});
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        return 2;
    });
    EXPECT_FALSE(form.Panel->UpdateRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(926)});

    // Closing after typing asks to save; Yes runs the same checks and stores.
    Dialogs_.Clear();
    Runner.Queue([](QDialog* d) {
        SetFields(d, {{QStringLiteral("SST_CODE"), QStringLiteral("ЛАБ")},
                      {QStringLiteral("SST_NAME"), QStringLiteral("Лаборанты")}});
        // The dialog is closed without OK. Its close step finds unsaved input and asks, and the
        // Yes queued below, before InsertRecord starts the script, takes it through the store.
        d->close();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(form.Panel->InsertRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Сохранить изменения?")});
    // The row in the table shows that Yes really stored, and did not just close the editor.
    EXPECT_EQ(Count("select count(*) from STAFF_STATUS where SST_NAME = 'Лаборанты'"), 1);

    // A category a person has cannot be deleted.
    Exec("insert into PERSONS (PER_NO, PER_SST_NO) values (50, 2)");
    // The insert left the list on the new category, so the row to delete has to be located again.
    form.Panel->List().Locate(QStringLiteral("SST_NO"), 2);
    Dialogs_.Clear();
    // No answer is queued: the reference from person 50 has to be found before the question would
    // be asked.
    EXPECT_FALSE(form.Panel->DeleteRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(935)});
}

// A new territory, district or staff category is written in the transaction open on the
// connection (an editor's that uses the list) and kept or undone with it; alone, it is stored in a
// transaction of its own. A new settlement's editor stores it at its OK, whatever its caller does.
TEST_P(DictRulesTest, NewEntriesJoinTheCallersTransactionWhereTheirDictionarySaysSo)
{
    Exec("insert into STAFF_STATUS values (1, 'ВР', 'Врачи')");
    const struct
    {
        const char* Name;
        TDictDef Def;
        // Field names and texts to type into the editor, the minimum that each dictionary accepts.
        std::map<QString, QString> Fields;
        // Counts the new row through the connection, so it shows what is left after the rollback.
        const char* Stored;
        // True where the row shares the fate of the surrounding transaction, false where the
        // editor stores it by itself.
        bool Joins;
    } cases[] = {{"territory",
                  TerritoriesDef(),
                  {{QStringLiteral("TERR_CODE"), QStringLiteral("77")},
                   {QStringLiteral("TERR_NAME"), QStringLiteral("Новая территория")}},
                  "select count(*) from TERRITORY where TERR_NAME = 'Новая территория'",
                  true},
                 {"district",
                  DistrictsDef(),
                  {{QStringLiteral("DIST_NAME"), QStringLiteral("Новый район")}},
                  "select count(*) from DISTRICTS where DIST_NAME = 'Новый район'",
                  true},
                 {"staff category",
                  StaffStatusDef(),
                  {{QStringLiteral("SST_CODE"), QStringLiteral("ЛАБ")},
                   {QStringLiteral("SST_NAME"), QStringLiteral("Лаборанты")}},
                  "select count(*) from STAFF_STATUS where SST_NAME = 'Лаборанты'",
                  true},
                 {"settlement",
                  SettlementsDef(false),
                  {{QStringLiteral("SETT_NAME"), QStringLiteral("Новый поселок")}},
                  "select count(*) from SETTLEMENTS where SETT_NAME = 'Новый поселок'",
                  false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDictForm form(c.Def);
        form.Panel->Refresh();
        // Inside an editor's transaction, which that editor then leaves.
        Db()->StartTransaction();
        Runner.Queue(EditAndOk(c.Fields));
        EXPECT_TRUE(form.Panel->InsertRecord()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        // The insert must hand back an open transaction in both kinds of case, since the caller
        // still expects to end it. For the settlement that holds too, and yet its row survives the
        // Rollback below.
        EXPECT_TRUE(Db()->InTransaction());
        Db()->Rollback();
        // After the rollback a joined row is gone, giving 0, and the settlement is still there,
        // giving 1.
        EXPECT_EQ(Count(c.Stored), c.Joins ? 0 : 1);
        // The settlement is already stored, so inserting the same fields again would raise its
        // count to 2 and spoil the checks below.
        if (!c.Joins)
            continue;
        // Alone: stored at once.
        Runner.Queue(EditAndOk(c.Fields));
        // The same fields can be used once more because the rollback removed the first row, so a
        // duplicate check finds nothing.
        EXPECT_TRUE(form.Panel->InsertRecord());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count(c.Stored), 1);
        // Cancelled alone: nothing, and no transaction left.
        Runner.QueueResult(QDialog::Rejected);
        // Even a cancelled editor has to end the transaction it may have begun; otherwise the next
        // pass would start inside it.
        EXPECT_FALSE(form.Panel->InsertRecord());
        EXPECT_FALSE(Db()->InTransaction());
    }
}

TEST_P(DictRulesTest, HolidayOnTheSameDayNeedsAnotherName)
{
    THolidaysForm form;
    form.Panel->Refresh();
    EXPECT_EQ(Dialogs_.Beeps(), 1); // an empty list beeps
    // Builds a script for the holiday editor. The inner lambda copies the date and the name
    // pointer, because it runs after this function has returned; the names passed are string
    // literals, so the pointer stays good.
    const auto holiday = [](QDate date, const char* name) {
        return [date, name](QDialog* d) {
            auto* f = static_cast<THolidayForm*>(d);
            f->Calendar->setSelectedDate(date);
            f->NameE->setText(QString::fromUtf8(name));
            f->OKBtn->click();
            return 0;
        };
    };
    // The year plays no part: 9 May 2026 and 9 May 2027 are the same holiday day. Two different
    // names on it are accepted, and the third insert, from 2025, is refused because it repeats the
    // first name.
    Runner.Queue(holiday(QDate(2026, 5, 9), "День Победы"));
    EXPECT_TRUE(form.InsertHoliday());
    Runner.Queue(holiday(QDate(2027, 5, 9), "Другой"));
    EXPECT_TRUE(form.InsertHoliday());
    Runner.Queue(holiday(QDate(2025, 5, 9), "День Победы"));
    EXPECT_FALSE(form.InsertHoliday());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1351)});
    // Just the day and the month are compared, and both accepted rows share them.
    EXPECT_EQ(Count("select count(*) from HOLIDAYS where HOL_DAY = 9 and HOL_MON = 5"), 2);
    // Both rows must also have received a positive key of their own.
    EXPECT_EQ(Count("select count(*) from HOLIDAYS where HOL_NO > 0"), 2);
    // The list shows the month by name, so the stored 5 has to come back as "Май".
    EXPECT_EQ(form.Panel->List().FieldByName(QStringLiteral("MON_NAME")).AsString(),
              QStringLiteral("Май"));
    // A name is required; 29 February is shown in a leap year.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<THolidayForm*>(d);
        // OK is pressed with the name left empty, so the editor must refuse and stay open.
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        return QDialog::Rejected;
    });
    EXPECT_FALSE(form.InsertHoliday());
    // A holiday is kept without its year, and 29 February does not exist in 2026. The next year
    // that has it is 2028, after skipping 2027.
    EXPECT_EQ(THolidaysForm::ShownDate(29, 2, 2026), QDate(2028, 2, 29));
}

// The holiday's calendar names its month above the days and pages by a month and by a year.
TEST(HolidayForm, CalendarPagesByMonthAndYear)
{
    // The form is used without a database, since paging is a matter of the calendar alone.
    THolidayForm f;
    f.Calendar->setSelectedDate(QDate(2026, 12, 5));
    EXPECT_EQ(f.MonthL->text(), QStringLiteral("Декабрь, 2026"));
    // The steps form a chain, each starting where the one before ended: December 2026, one month
    // on is January 2027, a year back January 2026, a month back December 2025, a year on December
    // 2026. Both month steps cross a year border, so the year in the caption has to follow.
    // Reordering the rows breaks the expected captions.
    const struct
    {
        QPushButton* Button;
        const char* Hint;
        const char* Shown;
    } steps[] = {{f.NextMonthBtn, "Следующий месяц", "Январь, 2027"},
                 {f.PrevYearBtn, "Предыдущий год", "Январь, 2026"},
                 {f.PrevMonthBtn, "Предыдущий месяц", "Декабрь, 2025"},
                 {f.NextYearBtn, "Следующий год", "Декабрь, 2026"}};
    for (const auto& s : steps) {
        EXPECT_EQ(s.Button->toolTip(), QString::fromUtf8(s.Hint));
        s.Button->click();
        EXPECT_EQ(f.MonthL->text(), QString::fromUtf8(s.Shown)) << s.Hint;
    }
}

TEST_P(DictRulesTest, SectorDeleteRemovesItsLinksOnly)
{
    Exec("insert into SECTORS values (1, 'S1', 'Первый')");
    Exec("insert into SECTORS values (2, 'S2', 'Второй')");
    // Person 70 names sector 1 in the person's own record. That is a different link from the
    // SECDOC rows made below, and it must outlive the sector.
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF, PER_SEC_NO) values "
         "(70, 'Врач А', 'Персонал', 1)");
    Exec(
        "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF) values (71, 'Врач Б', 'Персонал')");
    TSecsForm form;
    form.Panel->Refresh();
    form.Panel->List().Locate(QStringLiteral("SEC_NO"), 1);
    TScriptedPickers pickers; // "&Включить" takes the specialist from the specialist picker
    // The answer has to carry the fields that the form reads from a specialist picker: the key and
    // the full name.
    pickers.QueueOk({{QStringLiteral("PER_NO"), 70},
                     {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Врач А")}});
    EXPECT_TRUE(form.IncludeDocPicked());
    pickers.QueueCancel();
    // A cancelled picker adds no link and shows no message, as the single message checked below
    // confirms.
    EXPECT_FALSE(form.IncludeDocPicked());
    // Attaches by key directly, without a picker, so nothing is queued for it.
    EXPECT_TRUE(form.IncludeDoc(71));
    // Person 70 was attached to sector 1 through the picker above, so the second attempt is
    // refused with message 978.
    EXPECT_FALSE(form.IncludeDoc(70)); // already attached
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(978)});
    form.Panel->List().Locate(QStringLiteral("SEC_NO"), 2);
    // The refusal is for one sector alone: the same person can be attached to sector 2. This also
    // leaves a link that the delete of sector 1 must not touch.
    EXPECT_TRUE(form.IncludeDoc(70));
    form.Panel->List().Locate(QStringLiteral("SEC_NO"), 1);
    // The list of specialists follows the current sector: persons 70 and 71 for sector 1.
    EXPECT_EQ(form.DocQuery().RecordCount(), 2);

    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(form.Panel->DeleteRecord());
    EXPECT_EQ(Count("select count(*) from SECTORS where SEC_NO = 1"), 0);
    // The links of sector 1 go with it, while the one of sector 2 is still counted below.
    EXPECT_EQ(Count("select count(*) from SECDOC where SDC_SEC_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from SECDOC where SDC_SEC_NO = 2"), 1);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_SEC_NO = 1"), 1); // clients keep it
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(DictRulesTest, UnitTitleClicksToggleTheDirectionFirstDescending)
{
    // Name and denotation sort alike here, Ампула/амп before Штука/шт, so the first row alone
    // tells the direction.
    Exec("insert into UNITS (UNIT_NO, UNIT_NAME, UNIT_DENOTE) values (1, 'Штука', 'шт')");
    Exec("insert into UNITS (UNIT_NO, UNIT_NAME, UNIT_DENOTE) values (2, 'Ампула', 'амп')");
    TDictForm form(UnitsDef());
    form.Panel->Refresh();
    // Moves to the first row and returns its name, which is enough to see the direction of a
    // two-row list.
    const auto first = [&form] {
        form.Panel->List().First();
        return form.Panel->List().FieldByName(QStringLiteral("UNIT_NAME")).AsString();
    };
    EXPECT_EQ(first(), QStringLiteral("Ампула"));
    // The first click on a new title sorts descending, so шт comes before амп; the second click on
    // the same title turns it round.
    form.Panel->SetSort(QStringLiteral("UNIT_DENOTE"));
    EXPECT_EQ(first(), QStringLiteral("Штука")); // descending
    form.Panel->SetSort(QStringLiteral("UNIT_DENOTE"));
    EXPECT_EQ(first(), QStringLiteral("Ампула"));
}

TEST_P(DictRulesTest, UnitsListShowsTheCodeTypedUnderItsCodeTitle)
{
    // The key 105 and the code 796 differ on purpose: a list that showed the key under the title
    // "Код" would give 105.
    Exec("insert into UNITS (UNIT_NO, UNIT_CODE, UNIT_NAME, UNIT_DENOTE) values "
         "(105, '796', 'Штука', 'шт')");
    TDictForm form(UnitsDef());
    form.Panel->Refresh();
    QAbstractItemModel* model = form.Panel->Grid->model();
    QStringList shown;
    // v is the position on the screen and c the model's column. Going through the header yields
    // the titles in the order the user sees, even if the columns were moved.
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = form.Panel->Grid->horizontalHeader()->logicalIndex(v);
        // Hidden columns are left out, so the comparison below also fails when a column that
        // should be hidden becomes visible.
        if (form.Panel->Grid->isColumnHidden(c))
            continue;
        shown << model->headerData(c, Qt::Horizontal).toString() + u'=' +
                     model->index(0, c).data().toString();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Наименование=Штука"),
                                  QStringLiteral("Обозначение=шт"), QStringLiteral("Код=796")}));
}

KV_INSTANTIATE_ENGINES(DictRulesTest);

// --- the client categories tree ------------------------------------------------------------------

class CategoryTreeTest : public TDictTest
{
protected:
    // Adds a category at the level that the form currently shows, so its parent depends on the
    // Enter and Up calls before. The key is taken from the list, which stands on the new row after
    // an insert.
    double Add(TStatsForm& form, const QString& name, const QString& code)
    {
        Runner.Queue(
            EditAndOk({{QStringLiteral("STS_TEXT"), name}, {QStringLiteral("STS_CODE"), code}}));
        EXPECT_TRUE(form.Panel->InsertRecord());
        return form.Panel->CurrentKey();
    }
    // Reads the stored counter of direct sub-categories from the table, not from the list, which
    // may show an older value.
    int Childs(double key)
    {
        return SelectInt(QStringLiteral("select STS_CHILDS from STATUS where STS_NO = :K"),
                         {{QStringLiteral("K"), key}});
    }
    // Stands on the row and walks through it: down into a category, or up when the key is -1. The
    // fatal assertion leaves this helper alone, not the calling test.
    void Enter(TStatsForm& form, double key)
    {
        ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("STS_NO"), key));
        form.Tree->Walk();
    }
    // The ".." row has the key -1 and exists below the top level alone, so calling this at the top
    // fails in Locate.
    void Up(TStatsForm& form) { Enter(form, -1); }
};

TEST_P(CategoryTreeTest, WalkDownAndUpWithCountersAndPath)
{
    TStatsForm form;
    form.Panel->Refresh();
    EXPECT_EQ(form.Panel->CountL->text(), QStringLiteral("Категории клиентов - 0"));
    const double a = Add(form, QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_EQ(Childs(a), 0);

    Enter(form, a);
    EXPECT_EQ(form.Panel->List().RecordCount(), 1); // only ".."
    // The path line is built from the names of the categories entered, followed by the mark of the
    // up row.
    EXPECT_EQ(form.Tree->PathL->text(), QStringLiteral(" > A > [..]"));
    const double b = Add(form, QStringLiteral("B"), QStringLiteral("1"));
    // A row added below A raises the counter stored in A; Childs(a) goes from 0 to 1, and with B2
    // and B3 to 3.
    EXPECT_EQ(Childs(a), 1);
    Add(form, QStringLiteral("B2"), QStringLiteral("2"));
    Add(form, QStringLiteral("B3"), QStringLiteral("3"));
    EXPECT_EQ(Childs(a), 3);
    form.Panel->Refresh();
    EXPECT_EQ(form.Panel->CountL->text(), QStringLiteral("Категории клиентов - 4"));
    form.Panel->List().First();
    EXPECT_EQ(form.Panel->CurrentKey(), -1); // ".." first, with the up triangle
    EXPECT_EQ(form.Panel->List().FieldByName(QStringLiteral("PLUS_CALC")).AsString(),
              QStringLiteral("▲"));

    Enter(form, b);
    const double c = Add(form, QStringLiteral("C"), QStringLiteral("1"));
    // The path lists the categories from the top down to the one entered, so it grows by one name
    // with each step down and loses the last one on the way up.
    EXPECT_EQ(form.Tree->Path, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    Up(form);
    EXPECT_EQ(form.Tree->Path, QStringList{QStringLiteral("A")});
    ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("STS_NO"), b));
    // B now holds C, which the row shows with this mark; the up row has a triangle of its own.
    EXPECT_EQ(form.Panel->List().FieldByName(QStringLiteral("PLUS_CALC")).AsString(),
              QStringLiteral("►"));
    // B has a sub-category: refused before anything is asked.
    EXPECT_FALSE(form.Panel->DeleteRecord());
    // The first dialog of the whole test, and a plain message: no answer was queued for the
    // delete.
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_FALSE(Dialogs_.Shown().front().IsQuestion);
    Up(form);
    EXPECT_TRUE(form.Tree->Path.isEmpty());
    EXPECT_EQ(form.Tree->Level, 0);
    // The top level has no row leading up, so A alone is counted.
    EXPECT_EQ(form.Panel->List().RecordCount(), 1); // A, no ".."

    // Deleting C lowers B's counter; "Изменить" and "Удалить" on ".." do nothing.
    Enter(form, a);
    Enter(form, b);
    ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("STS_NO"), c));
    // This dictionary confirms a delete with Yes, where the countries list expects OK.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(form.Panel->DeleteRecord());
    // The delete has to lower the parent's counter as well; otherwise B would look as if it still
    // had a sub-category and could not be deleted.
    EXPECT_EQ(Childs(b), 0);
    form.Panel->List().First();
    // No script or answer is queued, so an editor or a question opened on the ".." row would show
    // up as a failure.
    EXPECT_FALSE(form.Panel->UpdateRecord());
    EXPECT_FALSE(form.Panel->DeleteRecord());
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(CategoryTreeTest, CounterGoesWithTheRowAndClientsBlockTheDelete)
{
    TStatsForm form;
    form.Panel->Refresh();
    const double a = Add(form, QStringLiteral("A"), QStringLiteral("1"));
    Enter(form, a);
    // A caller's transaction undone undoes the row and its parent's counter together.
    Db()->StartTransaction();
    // The insert happens inside the caller's open transaction, so the row and the raised counter
    // are both still uncommitted when Childs reads 1 on the same connection.
    Add(form, QStringLiteral("B"), QStringLiteral("1"));
    EXPECT_EQ(Childs(a), 1);
    Db()->Rollback();
    // A counter written outside that transaction would still be 1 here, with no row behind it.
    EXPECT_EQ(Childs(a), 0);
    EXPECT_EQ(Count("select count(*) from STATUS where STS_TEXT = 'B'"), 0);
    // A counter that cannot be raised takes the new row back with it.
    if (Db()->Engine() == TEngine::PostgreSQL)
        Db()->Exec(
            QStringLiteral("ALTER TABLE STATUS ADD CONSTRAINT STS_ONE CHECK (STS_CHILDS < 1)"));
    else
        Db()->Exec(QStringLiteral("CREATE TRIGGER STS_ONE BEFORE UPDATE ON STATUS WHEN "
                                  "NEW.STS_CHILDS > 0 BEGIN SELECT RAISE(ABORT, 'no'); END"));
    // Under either limit the counter of A cannot go from 0 to 1. The new row itself is accepted,
    // and the step that fails is the one after it, so this tests that the two succeed or fail
    // together. A counter of 0 also lets PostgreSQL accept the constraint on the existing rows.
    Runner.Queue(EditAndOk({{QStringLiteral("STS_TEXT"), QStringLiteral("X")},
                            {QStringLiteral("STS_CODE"), QStringLiteral("1")}}));
    EXPECT_FALSE(form.Panel->InsertRecord());
    EXPECT_EQ(Count("select count(*) from STATUS where STS_TEXT = 'X'"), 0);
    // The failure must be reported to the user once.
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_FALSE(Db()->InTransaction());
    // The limit has to go before the next successful insert, which raises the counter of A to 1.
    Db()->Exec(Db()->Engine() == TEngine::PostgreSQL
                   ? QStringLiteral("ALTER TABLE STATUS DROP CONSTRAINT STS_ONE")
                   : QStringLiteral("DROP TRIGGER STS_ONE"));
    Dialogs_.Clear();
    // A cancelled editor changes no counter.
    Runner.QueueResult(2);
    // The result 2 is what an editor left without storing returns, and the counter is touched
    // after a store alone.
    EXPECT_FALSE(form.Panel->InsertRecord());
    EXPECT_EQ(Childs(a), 0);
    // A category a client has stays.
    const double b = Add(form, QStringLiteral("B"), QStringLiteral("1"));
    Exec("insert into PERSONS (PER_NO, PER_STATUS_NO) values (80, :B)", {{QStringLiteral("B"), b}});
    // The person was inserted past the form, so the reference has to be looked up in the database
    // at the moment of the delete.
    form.Panel->List().Locate(QStringLiteral("STS_NO"), b);
    EXPECT_FALSE(form.Panel->DeleteRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Удаление невозможно. На указанную КАТЕГОРИЮ ссылаются КЛИЕНТЫ - ПЕРСОНЫ")});
    // A refused delete leaves the counter at the 1 it got from adding B.
    EXPECT_EQ(Childs(a), 1);
}

TEST_P(CategoryTreeTest, PickerRefusesTheUpRowAndMovesStayOutOfTheOwnSubtree)
{
    // The values are key, name, code, parent and counter, with parent 0 for the top level. The
    // tree is A > B > C with D beside A, and the counters are written by hand, so they have to
    // agree with the parents.
    Exec("insert into STATUS values (100, 'A', '1', 0, 1)");
    Exec("insert into STATUS values (101, 'B', '1', 100, 1)");
    Exec("insert into STATUS values (102, 'C', '1', 101, 0)");
    Exec("insert into STATUS values (103, 'D', '2', 0, 0)");
    double key = 5;
    QString name = QStringLiteral("прежняя");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TStsSelForm*>(d);
        f->Panel->List().Locate(QStringLiteral("STS_NO"), 100);
        // Walks into A, because a ".." row is needed for the refusal below and the top level has
        // none.
        f->Tree->Walk();
        f->Panel->List().First(); // ".."
        f->OKBtn->click();
        // OK on the up row keeps the picker open instead of returning -1 to the caller; the same
        // picker then goes on to accept B.
        EXPECT_TRUE(f->isVisible());
        f->Panel->List().Locate(QStringLiteral("STS_NO"), 101);
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(SelectClientCategory(key, name));
    EXPECT_EQ(key, 101);
    EXPECT_EQ(name, QStringLiteral("B"));
    Runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(SelectClientCategory(key, name));
    // The cancel leaves the 101 chosen by the call before.
    EXPECT_EQ(key, 101);

    // Into itself, its child or grandchild, or the ".." row: refused, nothing changes.
    Dialogs_.Clear();
    // Each pair is the category to move and its new parent. Moving A (100) under itself, B (101)
    // or C (102) would cut the subtree off from the top and close it into a ring; -1 is not a
    // category at all.
    for (const auto& [node, parent] : {std::pair{100.0, 100.0}, std::pair{100.0, 101.0},
                                       std::pair{100.0, 102.0}, std::pair{-1.0, 103.0}})
        EXPECT_FALSE(MoveClientCategory(node, parent));
    // One message for each of the four refused moves.
    EXPECT_EQ(Dialogs_.Shown().size(), 4u);
    EXPECT_EQ(Count("select count(*) from STATUS where STS_NO = 100 and STS_STS_NO = 0"), 1);
    // B under D: both counters follow in the same step.
    EXPECT_TRUE(MoveClientCategory(101, 103));
    // Moving B takes one from the counter of A, 1 to 0, and adds one to that of D, 0 to 1. C moves
    // along without being touched, since its parent is still B. Count is used here simply to read
    // a single number.
    EXPECT_EQ(Count("select STS_CHILDS from STATUS where STS_NO = 100"), 0);
    EXPECT_EQ(Count("select STS_CHILDS from STATUS where STS_NO = 103"), 1);
    EXPECT_EQ(Count("select STS_STS_NO from STATUS where STS_NO = 101"), 103);
    EXPECT_FALSE(Db()->InTransaction());

    // In the window: cut A, walk into its grandchild C (now under D > B) and paste: refused;
    // pasting at the top level of a category under D brings it back with the counters.
    TStatsForm form;
    form.Panel->Refresh();
    Dialogs_.Clear();
    form.Panel->List().Locate(QStringLiteral("STS_NO"), 103);
    form.Tree->Walk(); // into D
    form.Panel->List().Locate(QStringLiteral("STS_NO"), 101);
    // What is cut is B, and the next step enters B itself, so the paste that follows would make
    // the category its own parent.
    ASSERT_TRUE(form.Tree->Cut()); // B
    form.Tree->Walk();             // into B
    // The refusal must not forget the cut: the paste at the top level below relies on it.
    EXPECT_FALSE(form.Tree->Paste());
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    // Two steps up are needed, from B to D and from D to the top, and each goes through the first
    // row, which leads up.
    form.Panel->List().First(); // ".."
    form.Tree->Walk();
    form.Panel->List().First();
    form.Tree->Walk(); // the top
    EXPECT_TRUE(form.Tree->Paste());
    // Parent 0 puts B at the top level, and D loses the one sub-category it had gained.
    EXPECT_EQ(Count("select STS_STS_NO from STATUS where STS_NO = 101"), 0);
    EXPECT_EQ(Count("select STS_CHILDS from STATUS where STS_NO = 103"), 0);
    // After a paste the list stands on the moved category, so the user sees where it went.
    EXPECT_EQ(form.Panel->CurrentKey(), 101);
}

KV_INSTANTIATE_ENGINES(CategoryTreeTest);
