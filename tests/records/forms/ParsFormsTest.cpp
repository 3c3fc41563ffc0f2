/*
 * Drives the parameter, form and value dialogs and then reads back by SQL what they left in the
 * database. A test queues a lambda on the scripted runner before the call that opens the dialog;
 * the lambda fills the widgets and clicks a button while that call is still running, and the
 * checks after it look at the stored rows. Messages, questions and pickers are scripted in the
 * same way, so their answers must be queued before the click that raises them. ParsDefaults() and
 * NavigatorState() are shared between tests and dialogs, so the fixture resets them before it
 * creates the data module.
 */
#include "RecordsFixture.h"

#include "core/db/Query.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/SheetReader.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/ui/RichEditor.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsForms.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

TEST(ParsCodeTest, NewParameterCode)
{
    struct TCase
    {
        const char* Current;
        bool Auto;
        const char* Step;
        const char* Code;
    };
    // With automatic coding the step is added to the current number and the sum padded to three
    // digits: 7 + 5 gives "012". An empty current code counts as 0. A current code or step that is
    // no number gives an empty code. Without automatic coding the current code comes back as it
    // is, even "A1". Three digits are a minimum width, so 1000 + 1 stays "1001".
    const TCase cases[] = {{"7", true, "5", "012"},  {"", true, "5", "005"},
                           {"0", true, "5", "005"},  {"120", true, "5", "125"},
                           {"A1", true, "5", ""},    {"7", true, "x", ""},
                           {"A1", false, "5", "A1"}, {"1000", true, "1", "1001"}};
    // One assertion serves the whole table, so the inputs are streamed to tell which case failed.
    for (const TCase& c : cases)
        EXPECT_EQ(NewParameterCode(QString::fromUtf8(c.Current), c.Auto, QString::fromUtf8(c.Step)),
                  QString::fromUtf8(c.Code))
            << c.Current << " " << c.Step;
}

class ParsFormsTest : public TRecordsTest
{
protected:
    // The tables and their rows come first and the defaults are reset before the data module is
    // created, so it starts from a known state.
    void SetUp() override
    {
        TRecordsTest::SetUp();
        // A fatal failure inside a called function ends only that function; the macro makes it end
        // SetUp as well, before the inserts below run on missing tables.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PLITYPES", "EXCELREPS", "PREFERENCES", "DIVISIONS", "CABINETS"}));
        // Kind 1 is the one picked for the new form further down, where it must arrive in
        // PLI_PLT_NO.
        Exec("insert into PLITYPES (PLT_NO, PLT_CODE, PLT_NAME) values (1, '01', 'ФОРМА'), "
             "(2, '02', 'СПРАВОЧНИК'), (3, '03', 'ЗАГОЛОВОК РАЗДЕЛА')");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (7, 'г/л'), (8, 'мм')");
        // The current code, the proposed name and the current parameter live here beyond a single
        // test; assigning a fresh object drops what an earlier test left.
        ParsDefaults() = TParsDefaults();
        NavigatorState().ByDiv = false;
        DM = std::make_unique<TParsDM>();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the data module goes first, while the base
        // fixture is still in place.
        DM.reset();
        NavigatorState().ByDiv = false;
        NavigatorState().CurDivNo = 0;
        TRecordsTest::TearDown();
    }
    // Picks a unit as a user would. The fatal assertion needs a function returning void, which is
    // why this is a helper and not code inside the lambdas, which return int. If the unit is not
    // in the list, only the helper ends and the calling lambda goes on.
    static void SelectUnit(TPasForm* f, double unitNo)
    {
        const int i = f->UnitC->findData(unitNo);
        ASSERT_GE(i, 0);
        f->UnitC->setCurrentIndex(i);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand for the form's handlers to run.
        f->UnitC->activated(i);
    }
    std::unique_ptr<TParsDM> DM;
};

// Three dialogs in a row: a new parameter is stored, another is edited without a change, and a
// further new one shows which type and unit were handed on.
TEST_P(ParsFormsTest, NewParameterTakesTypeAndUnitOfTheLastConfirmed)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // The step is left at its default; the "012" expected in the dialog is 7 plus a step of 5,
    // padded to three digits.
    ParsDefaults().CurrentParameterCode = QStringLiteral("7");
    ParsDefaults().AutoCode = true;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->TypeG->checkedId(), 0); // "Заголовок 1" at first
        EXPECT_EQ(f->UnitC->currentData().toDouble(), 0);
        EXPECT_EQ(f->PasCodeE->text(), QStringLiteral("012"));
        f->PasNameE->setPlainText(QStringLiteral("Гемоглобин"));
        // The button group's id is the value stored: button 3 becomes PAS_TYPE = 3 in the check
        // below.
        f->TypeG->button(3)->click();
        SelectUnit(f, 7);
        f->OKBtn->click();
        return -1;
    });
    // The queued lambda runs inside this call, so the row can be counted as soon as it returns.
    // True means that the parameter was stored.
    EXPECT_TRUE(DM->InsertParameter(nullptr));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Гемоглобин' and "
                    "PAS_TYPE = 3 and PAS_UNIT_NO = 7 and PAS_CODE = '012'"),
              1);

    // Confirmed unchanged, an edited parameter still hands on its type and unit.
    Exec("update PARAMETERS set PAS_UNIT_NO = 8 where PAS_NO = 10");
    runner.Queue([&](QDialog* d) {
        qobject_cast<TPasForm*>(d)->OKBtn->click();
        return -1;
    });
    DM->EditParameter(nullptr, 10);
    // Type 1 and unit 8 belong to parameter 10. Had the edit handed on nothing, this dialog would
    // still propose type 3 and unit 7 from the first insertion.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->TypeG->checkedId(), 1);
        EXPECT_EQ(f->UnitC->currentData().toDouble(), 8);
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(DM->InsertParameter(nullptr));
    // The expectations inside a lambda count only if its dialog was opened; this catches a lambda
    // that was never run.
    EXPECT_TRUE(runner.AllUsed());
}

// "Связи": the object by its code typed and left, or from the objects picker (a cancelled picker
// keeps it); shown again by its code and name.
TEST_P(ParsFormsTest, TheParameterLinksAnObjectByCodeOrPicker)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TScriptedPickers pickers;
    TLibDM lib(Db());
    // The registered pointer refers to a local object, so it is set back to null at the end of the
    // test, before that object is destroyed.
    SetLibDM(&lib);
    Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME) values (5, '11', 'Зуб 11'), "
         "(6, '12', 'Зуб 12')");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_TRUE(f->ObjCodeE->text().isEmpty());
        f->ObjCodeE->setText(QStringLiteral("11"));
        // setText clears the modified flag of a line edit, while typing sets it. The flag is set
        // by hand and editingFinished sent after it, to look like a code typed and then left.
        f->ObjCodeE->setModified(true);
        Q_EMIT f->ObjCodeE->editingFinished();
        EXPECT_EQ(f->ObjNameE->text(), QStringLiteral("Зуб 11"));
        // The picker opens within the click, so its answer has to be waiting already. After the
        // cancel the name must still be that of object 11.
        pickers.QueueCancel();
        f->ObjBtn->click();
        EXPECT_EQ(f->ObjNameE->text(), QStringLiteral("Зуб 11"));
        // The accepted picker hands back the number, code and name of object 6, under the column
        // names of OBJECTS.
        pickers.QueueOk({{QStringLiteral("OBJ_NO"), 6},
                         {QStringLiteral("OBJ_CODE"), QStringLiteral("12")},
                         {QStringLiteral("OBJ_NAME"), QStringLiteral("Зуб 12")}});
        f->ObjBtn->click();
        EXPECT_EQ(f->ObjCodeE->text(), QStringLiteral("12"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->EditParameter(nullptr, 10));
    // What the parameter stores is the number 6; the next dialog has to show code "12" and the
    // name again from that.
    EXPECT_EQ(Number("select PAS_OBJ_NO from PARAMETERS where PAS_NO = 10"), 6);
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->ObjCodeE->text(), QStringLiteral("12"));
        EXPECT_EQ(f->ObjNameE->text(), QStringLiteral("Зуб 12"));
        f->CancelBtn->click();
        return 2;
    });
    DM->EditParameter(nullptr, 10);
    SetLibDM(nullptr);
}

// Shows what counts as a change in a new parameter: a proposed name does not, while a click on one
// box does, and a changed parameter must have a name.
TEST_P(ParsFormsTest, UntouchedNewParameterIsDiscardedAndShowInRecordsAloneCounts)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const int before = Count("select count(*) from PARAMETERS");
    ParsDefaults().NewParameterPrefill = QStringLiteral("Пульс");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->PasNameE->toPlainText(), QStringLiteral("Пульс"));
        f->OKBtn->click();
        // Result 2 marks a dialog confirmed without a change. No row is stored, although the name
        // field was filled from the proposal.
        EXPECT_EQ(f->result(), 2);
        return -1;
    });
    DM->InsertParameter(nullptr);
    EXPECT_EQ(Count("select count(*) from PARAMETERS"), before);
    // The dialog's close cleared the proposed name.
    EXPECT_TRUE(ParsDefaults().NewParameterPrefill.isEmpty());

    // The first dialog used up the proposal, so it is set again. The start is the same as before
    // and the click on PasTypeZB is the one difference.
    ParsDefaults().NewParameterPrefill = QStringLiteral("Пульс");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        f->PasTypeZB->click();
        f->OKBtn->click();
        // Result 1 is the ordinary acceptance. The row keeps the proposed name along with the 'Z'
        // set by the box.
        EXPECT_EQ(f->result(), 1);
        return -1;
    });
    EXPECT_TRUE(DM->InsertParameter(nullptr));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Пульс' and PAS_TYPEZ = 'Z'"),
              1);

    // A parameter without a name stays in the dialog with the message.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        // Changing the type makes the parameter count as edited. Untouched, OK would close the
        // dialog with result 2, as above, and never reach the check for the name.
        f->TypeG->button(1)->click();
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(dialogs.Shown().back().Text.startsWith(QStringLiteral("Введите наименование")));
        // Cancelling an edited parameter asks first. The answer is queued before the click, as the
        // question comes up inside it.
        dialogs.QueueAnswer(QMessageBox::Yes); // leave without storing
        f->CancelBtn->click();
        return -1;
    });
    DM->InsertParameter(nullptr);
}

TEST_P(ParsFormsTest, DictionaryBoxAndClearedDivision)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (5, 'Лаборатория')");
    // Parameter 11 now takes form 2 as its dictionary and belongs to division 5, so the dialog
    // opens with both links to be removed.
    Exec("update PARAMETERS set PAS_PLI_NO = 2, PAS_DIV_NO = 5 where PAS_NO = 11");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_TRUE(f->UseDictB->isChecked());
        EXPECT_TRUE(f->UseDictB->isEnabled());
        EXPECT_EQ(f->DictE->text(), QStringLiteral("Осмотр 100%"));
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Лаборатория"));
        // Unticking removes the dictionary link and disables the box at once, so the link can be
        // cleared here but not set again.
        f->UseDictB->click();
        EXPECT_FALSE(f->UseDictB->isEnabled());
        EXPECT_TRUE(f->DictE->text().isEmpty());
        f->DivClearBtn->click();
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->EditParameter(nullptr, 11));
    // Cleared links are stored as 0, not as null, so a query for parameters without a dictionary
    // or division has to compare with 0.
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 11 and PAS_PLI_NO = 0 and "
                    "PAS_DIV_NO = 0"),
              1);
}

TEST_P(ParsFormsTest, NewFormIsActiveInTheNavigatorsDivisionAndNeedsAKind)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 0; // no DIVISIONS row needed for the name
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TParListForm*>(d);
        EXPECT_TRUE(f->ValidB->isChecked());
        // The apostrophes must reach the column unchanged. In the SQL literal of the check below
        // they are doubled, which stands for one apostrophe each.
        f->PliNameE->setText(QStringLiteral("Биохимия 'расширенная'"));
        f->OKBtn->click();
        // OK without a kind shows a message and keeps the dialog open; the visible window is the
        // sign that nothing was accepted.
        EXPECT_TRUE(f->isVisible()); // no kind yet
        EXPECT_TRUE(
            dialogs.Shown().back().Text.startsWith(QStringLiteral("Введите все подчеркнутые")));
        // The item data is the kind's number as a double, so it is looked up with 1.0. As with the
        // units, activated has to be sent by hand afterwards.
        f->KindC->setCurrentIndex(f->KindC->findData(1.0));
        f->KindC->activated(f->KindC->currentIndex());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->InsertForm(nullptr));
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Биохимия ''расширенная''' "
                    "and PLI_VALID = 1 and PLI_PLT_NO = 1"),
              1);
}

// The refusals are met one at a time: first the form set in the preferences, then a parameter that
// uses it as dictionary, and only with both gone the question to the user.
TEST_P(ParsFormsTest, FormInUseIsNotDeletedAndADeleteTakesItsRows)
{
    TScriptedDialogs dialogs;
    // PRE_DIS_PLI_NO refers to form 1. The deletion is refused with a message before any question,
    // so no answer is queued.
    Exec("insert into PREFERENCES (PRE_NO, PRE_DIS_PLI_NO) values (1, 1)");
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("накопительной скидки")));
    Exec("update PREFERENCES set PRE_DIS_PLI_NO = 0");
    // Here parameter 12 refers to the form as its dictionary, and the message has to give that
    // parameter's name.
    Exec("update PARAMETERS set PAS_PLI_NO = 1 where PAS_NO = 12");
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("\"Рост\"")));
    Exec("update PARAMETERS set PAS_PLI_NO = 0");

    // Answering No leaves form 1 with its two rows; the same call with Yes then removes the form
    // and those rows.
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1"), 2);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DM->DeleteForm(nullptr, 1));
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = 1"), 0);
    // One row remains out of three: the deletion takes the rows of form 1 and leaves the one of
    // another form.
    EXPECT_EQ(Count("select count(*) from PARLIS"), 1);
}

TEST_P(ParsFormsTest, FormRowsAddedAndRemovedByParameter)
{
    // The same parameter may stand in a form more than once; nothing merges or refuses the second
    // row.
    TParsDM::AddFormRow(nullptr, 50, 2, 10, 7);
    TParsDM::AddFormRow(nullptr, 51, 2, 10, 8);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 10"), 2);
    // Removal goes by form and parameter, not by row key, so it takes both new rows. Form 2 had
    // three rows and keeps the one it started with.
    TParsDM::RemoveFormRow(nullptr, 2, 10);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2"), 1);
}

// The module's field components carry their labels: every column of the schema's tables has its
// label but the kind, view and dictionary columns, which have none; a few labels by their text.
TEST_P(ParsFormsTest, TheModulesFieldsCarryTheirLabels)
{
    // This query does not belong to the data module, so its labels are fetched by table name
    // through ParsFieldLabel.
    TQuery values(Db());
    values.SetSql(QStringLiteral("select * from PARVALS where PRV_NO = :UdiNo"));
    const QStringList unlabelled{"PAS_TYPEZ", "PAS_VIEW", "PAS_PLI_NO", "PLI_TYPEZ",
                                 "PLI_VIEW",  "PRV_CODE", "PRV_TYPEZ",  "PRV_VIEW"};
    const struct
    {
        const char* Table;
        TQuery* Query;
    } tables[] = {{"PARAMETERS", DM->UdiQuery},
                  {"PARLISTS", DM->UdiPliQuery},
                  {"PARLIS", DM->ParLisQuery},
                  {"PARVALS", &values}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.Table);
        // Key 0 serves to open the single-record queries. The columns are known even when no
        // record is found, so no test rows are needed. The PARLIS query is opened without this
        // parameter.
        if (t.Query != DM->ParLisQuery)
            t.Query->SetParam(QStringLiteral("UdiNo"), 0);
        t.Query->Open();
        // With no columns the loop below would check nothing and pass.
        ASSERT_GT(t.Query->FieldCount(), 5);
        for (int i = 0; i < t.Query->FieldCount(); ++i) {
            // The list above is in upper case, so names are converted before the comparison and
            // the case reported by the engine does not matter.
            const QString field = t.Query->FieldName(i).toUpper();
            const QString label = t.Query == &values
                                      ? ParsFieldLabel(QString::fromLatin1(t.Table), field)
                                      : DM->FieldLabel(t.Query, field);
            // The comparison works both ways: a missing label fails, and so does a label on a
            // column listed as having none.
            EXPECT_EQ(label.isEmpty(), unlabelled.contains(field)) << field.toStdString();
        }
        t.Query->Close();
    }
    const struct
    {
        TQuery* Query;
        const char* Field;
        const char* Label;
    } labels[] = {
        {DM->UdiQuery, "PAS_VALMIN", "Референтное значение - min"},
        {DM->UdiQuery, "PAS_UNIT_NO", "Ед. измерения"},
        {DM->UdiQuery, "PAS_DIV_NO", "n/a"},
        {DM->UdiPliQuery, "PLI_VALID", "Признак \"Действительный\""},
        {DM->UdiPliQuery, "PLI_ERE_NO", "Форма Excel"},
        {DM->ParLisQuery, "PIL_PLI_NO", "Табличная форма (модель протокола)"},
        {DM->ParLisQuery, "PIL_CX", "Параметр распознавания - Пропустить символ"},
        {DM->ParLisQuery, "PAS_NAME", ""}, // not a field of that query
    };
    for (const auto& l : labels)
        EXPECT_EQ(DM->FieldLabel(l.Query, QString::fromLatin1(l.Field)), QString::fromUtf8(l.Label))
            << l.Field;
    EXPECT_EQ(ParsFieldLabel(QStringLiteral("PARVALS"), QStringLiteral("PRV_VALLONG")),
              QStringLiteral("Значение - данные (большой текст)"));
    // PRV_NO does have a label, as the loop above has shown. The data module still returns an
    // empty one, because it does not know this query.
    EXPECT_TRUE(DM->FieldLabel(&values, QStringLiteral("PRV_NO")).isEmpty());
}

// The SQL monitor's field lists show those labels beside the fields; a field without one keeps its
// name, as the fields of other tables do.
TEST_P(ParsFormsTest, TheMonitorsFieldListsShowTheLabels)
{
    TScriptedDialogs dialogs;
    // The login state and the administrator flag are global. Both are saved here, changed for the
    // export and put back afterwards.
    const TMainState state = MainState();
    const bool wasAdmin = IsAdmin;
    MainState().LoggedIn = true;
    IsAdmin = true;
    ASSERT_NO_FATAL_FAILURE(CreateTables({"TABLESS"}));
    // The export is given table numbers; these rows tie the numbers 150, 164 and 30 to table names
    // and key columns.
    Exec("insert into TABLESS (TAB_NO, TAB_NAME, TAB_KEY1) values (150, 'PARAMETERS', 'PAS_NO'), "
         "(164, 'PARLIS', 'PIL_NO'), (30, 'UNITS', 'UNIT_NO')");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fields.xlsx"));
    QString error;
    const bool exported = ExportTableFields({164, 150, 30}, file, &error);
    // The globals are restored before the result is asserted, because a failed ASSERT leaves the
    // test at once and would skip the restoring.
    IsAdmin = wasAdmin;
    MainState() = state;
    ASSERT_TRUE(exported) << error.toStdString();
    TSheetData sheet;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), sheet));
    QHash<QString, QString> labels;
    // The fields are read from row 5 on. Rows with an empty second column are passed over; in the
    // others column 1 is the field and column 3 its label.
    for (int row = 5; row < 400; ++row)
        if (!sheet.Cell(row, 2).isEmpty())
            labels.insert(sheet.Cell(row, 1), sheet.Cell(row, 3));
    const struct
    {
        const char* Field;
        const char* Label;
    } expected[] = {
        {"PIL_WORD1", "Параметр распознавания - Метка 1"},
        {"PIL_PLI_NO", "Табличная форма (модель протокола)"},
        {"PAS_VALMAX", "Референтное значение - max"},
        {"PAS_PLI_NO", "PAS_PLI_NO"}, // no label of its own
        {"UNIT_NAME", "UNIT_NAME"},   // another table's field
    };
    // A field missing from the sheet gives an empty string here, which equals none of the expected
    // labels and so fails.
    for (const auto& e : expected)
        EXPECT_EQ(labels.value(QString::fromLatin1(e.Field)), QString::fromUtf8(e.Label))
            << e.Field;
}

// The value editor on a single-record query of PARVALS of the test's own.
class ParsValueTest : public ParsFormsTest
{
protected:
    void SetUp() override
    {
        ParsFormsTest::SetUp();
        Exec("delete from PARVALS"); // the keys drawn from the sequence start at 100
        // Created after the base SetUp, and released in TearDown before the base class tears down.
        Udi = std::make_unique<TQuery>(Db());
        Udi->SetSql(QStringLiteral("select * from PARVALS where PRV_NO = :UdiNo"));
    }
    void TearDown() override
    {
        Udi.reset();
        ParsFormsTest::TearDown();
    }
    // Opens the value dialog for a new value of the given parameter and returns whether it was
    // stored. The parameter number has to be set first, as the form takes it from ParsDefaults().
    // The key comes from PRV_NO_SEQ, and the form works on the same query that InsertViaForm
    // fills.
    bool InsertValue(double pasNo)
    {
        ParsDefaults().CurrentParameterNo = pasNo;
        return InsertViaForm(
            *Udi, nullptr, QStringLiteral("PRV_NO_SEQ"), QStringLiteral("PRV_NO"),
            [this] { return std::make_unique<TPrvForm>(nullptr, Udi.get()); }, Db());
    }
    std::unique_ptr<TQuery> Udi;
};

TEST_P(ParsValueTest, ValueGroupFollowsTheParameterType)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Exec("insert into PARAMETERS (PAS_NO, PAS_NAME, PAS_TYPE) values (20, 'Раздел', 0)");
    // These two defaults go into the new value: they come back as PRV_TYPEZ = 'Z' and PRV_VIEW =
    // 2, and view 2 shows as the table button checked.
    ParsDefaults().NewValueTypeZ = QStringLiteral("Z");
    ParsDefaults().NewValueView = 2;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPrvForm*>(d);
        EXPECT_EQ(f->ParameterE->text(), QStringLiteral("Рост"));
        EXPECT_NE(f->NumberE, nullptr);
        EXPECT_TRUE(f->ViewTableB->isChecked());
        EXPECT_FALSE(f->ViewTextB->isChecked());
        f->NumberE->setText(QStringLiteral("172.5"));
        // setText does not emit textEdited, which Qt keeps for typing, so it is sent by hand for
        // the form to take the number over.
        f->NumberE->textEdited(f->NumberE->text());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(InsertValue(12));
    // A number is stored twice, as 172.5 in PRV_VALNUM and as the text '172.5' in PRV_VALSTR.
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 12 and PRV_VALNUM = 172.5 and "
                    "PRV_VALSTR = '172.5' and PRV_TYPEZ = 'Z' and PRV_VIEW = 2"),
              1);

    // A heading has no value: only the code can be edited; untouched, nothing is stored.
    const int before = Count("select count(*) from PARVALS");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPrvForm*>(d);
        // The form creates only the widgets its parameter type needs and leaves the other pointers
        // null, so a pointer must be checked before it is used for another type.
        EXPECT_NE(f->NoTypeL, nullptr);
        EXPECT_EQ(f->NumberE, nullptr);
        EXPECT_EQ(f->ValStrE, nullptr);
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 2);
        return -1;
    });
    InsertValue(20);
    EXPECT_EQ(Count("select count(*) from PARVALS"), before);
}

TEST_P(ParsValueTest, RichRecordNeedsATitleAndOpensOnlyRtf)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("Осмотр.txt"));
    const QString rtf = dir.filePath(QStringLiteral("Осмотр.rtf"));
    // Both files hold the same RTF text, so the refusal of the first one can only come from its
    // name.
    for (const QString& name : {txt, rtf}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi Hello\\par}");
    }
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPrvForm*>(d);
        EXPECT_NE(f->Editor, nullptr);
        // ASSERT macros cannot be used in a lambda that returns int, so a missing editor is
        // reported by the expectation and the lambda ends here.
        if (!f->Editor)
            return 2;
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(dialogs.Shown().back().Text.startsWith(QStringLiteral("Заполните титул")));
        EXPECT_FALSE(f->OpenRtfFile(txt));
        EXPECT_EQ(dialogs.Shown().back().Text,
                  QStringLiteral("Выбранный файл не является файлом формата RTF."));
        EXPECT_TRUE(f->OpenRtfFile(rtf));
        // The title was still empty, so it is taken from the file name without its extension.
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Осмотр"));
        f->TitleE->setText(QStringLiteral("Мой титул"));
        f->TitleE->textEdited(f->TitleE->text());
        EXPECT_TRUE(f->OpenRtfFile(rtf));
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Мой титул")); // a title is kept
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(InsertValue(11));
    // The title is stored in PRV_VALSTR and the document itself in PRV_VALLONG.
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 11 and PRV_VALSTR = 'Мой "
                    "титул' and PRV_VALLONG is not null"),
              1);
}

// TEST_P bodies run only for an instantiated suite, and the derived fixture is a suite of its own,
// so it needs its own line.
KV_INSTANTIATE_ENGINES(ParsFormsTest);
KV_INSTANTIATE_ENGINES(ParsValueTest);
