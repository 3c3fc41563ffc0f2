/*
 * Tests the document form from opening to the stored row, on each database engine. Most tests
 * queue a step that plays the user in the modal form, call InsertDocument, EditDocument or
 * OpenRecordWindow, and then compare the table with what was typed. The step must be queued first,
 * because the form runs inside the call. Two fixtures are used: one with seeded people and
 * organisations for the form's own rules, and a full database for filling a body from a template.
 * One test bypasses the form and runs the picker's SQL directly.
 */
#include "DocumentsFixture.h"
#include "FullDbFixture.h"

#include "core/shell/ModuleNames.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/RichEditor.h"
#include "records/documents/Dot.h"
#include "records/pickers/TemplatePickers.h"
#include "schema/CreateDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// Returns the first field of the first row as bytes, or an empty array when the statement finds no
// row. A caller can't tell a missing row from an empty value.
QByteArray Blob(const char* sql)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QString::fromUtf8(sql));
    q.Open();
    return q.IsEmpty() ? QByteArray() : q.Fields(0).AsBytes();
}

class DotFormTest : public TDocumentsTest
{
protected:
    // A picker that answers one kind with a fixed row, or cancels.
    class TFixedPicker : public IPicker
    {
    public:
        TFixedPicker(double key, QString name) : FKey(key), FName(std::move(name)) {}
        // A key of 0 plays a cancelled picker: it returns false and leaves the result untouched,
        // so the form has nothing new to take over.
        bool Execute(const TPickRequest&, TPickResult& result) override
        {
            if (FKey == 0)
                return false;
            result.Key = FKey;
            result.Name = FName;
            return true;
        }

    private:
        double FKey;
        QString FName;
    };
    // The factory makes a fresh picker for each call. It stores the name as a bare pointer, so the
    // text must outlive the registration; the tests pass string literals.
    static TPickerFactory Fixed(double key, const char* name)
    {
        return [key, name] { return std::make_unique<TFixedPicker>(key, QString::fromUtf8(name)); };
    }
};

TEST_P(DotFormTest, NewRowTakesTheDefaultsAndOkStoresItWithTheChanger)
{
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Документ"));
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Иванова Анна"));
        EXPECT_EQ(f->Per1E->text(), QStringLiteral("Регистратор Ирина"));
        // The number of a new document starts as its own id.
        EXPECT_EQ(f->NumberE->text(), f->IdE->text());
        EXPECT_FALSE(f->TemCB->isChecked());
        EXPECT_FALSE(f->PrivateCB->isChecked());
        TypeText(f->NameE, QStringLiteral("Справка"));
        f->OKBtn->click();
        return -1;
    });
    double key = 0;
    // Only the client is set; the other defaults keep the values they start with.
    TNewDocumentDefaults defaults;
    defaults.PerNo = 11;
    ASSERT_TRUE(InsertDocument(nullptr, defaults, &key));
    // The author and the changer are both person 7, and an owner of 0 marks the document as
    // common, in line with the unticked private box.
    EXPECT_EQ(
        Count("select count(*) from DOCTEMPLETS where DOT_NAME = 'Справка' and DOT_TYPE = 1 "
              "and DOT_PAT_NO = 11 and DOT_PER1_NO = 7 and DOT_PER2_NO = 7 and DOT_USE_NO = 0 "
              "and DOT_PAPSIZE = 'A4' and DOT_ORIENTION = 'Книжная'"),
        1);
    // The key is a double. Formatted as such, a key of 1234567 would come out as 1.23457e+06, so
    // it is converted to an integer first.
    EXPECT_EQ(Str("select DOT_NUMBER from DOCTEMPLETS"), QString::number(qint64(key)));
    // The next new row has no links.
    EXPECT_EQ(NewDocumentDefaults.PerNo, 0);
    EXPECT_EQ(NewDocumentDefaults.Type, 1);
}

TEST_P(DotFormTest, CancelDiscardsWithoutAQuestionAndCloseAsks)
{
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    // Cancel must drop typed text at once, unlike closing the window, which asks. The empty dialog
    // list after the call proves that no question came up.
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        TypeText(f->NameE, QStringLiteral("Черновик"));
        f->CancelBtn->click();
        return -1;
    });
    ASSERT_FALSE(InsertDocument(nullptr, {}));
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS"), 0);

    AddDot(1, "C1", "Договор", 1, 0);
    // Answers are used in the order they are queued: No for the first close, Yes for the second.
    dialogs.QueueAnswer(QMessageBox::No);
    dialogs.QueueAnswer(QMessageBox::Yes);
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        TypeText(f->NameE, QStringLiteral(" 2"));
        // Sending the event directly lets the test read whether the form accepted it. A refused
        // event means that the form stays open and its changes are kept.
        QCloseEvent first;
        QApplication::sendEvent(f, &first); // No: stays open
        EXPECT_FALSE(first.isAccepted());
        QCloseEvent second;
        QApplication::sendEvent(f, &second); // Yes: discards
        EXPECT_TRUE(second.isAccepted());
        // Closing ends with the form's own result 2, not with QDialog's Rejected, which is 0.
        EXPECT_EQ(f->result(), 2);
        return -1;
    });
    EXPECT_FALSE(EditDocument(nullptr, 1));
    // The same question appears twice, once for each attempt to close: the first No doesn't
    // silence the second.
    EXPECT_EQ(dialogs.ShownTexts(),
              (QStringList{QStringLiteral("Выйти без сохранения изменений?"),
                           QStringLiteral("Выйти без сохранения изменений?")}));
    EXPECT_EQ(Str("select DOT_NAME from DOCTEMPLETS where DOT_NO = 1"), QStringLiteral("Договор"));
}

TEST_P(DotFormTest, UntouchedRowWithoutNamesIsDiscardedOnOk)
{
    // Type 0 makes the row a template, which the form shows in its title and in the ticked box.
    AddDot(1, "T1", "Шаблон справки", 0, 0);
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Шаблон документа"));
        EXPECT_TRUE(f->TemCB->isChecked());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_FALSE(EditDocument(nullptr, 1));
    // The changer is still null. A store would have written the current user there, so OK on an
    // untouched row wrote nothing.
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_PER2_NO is null"), 1);
}

TEST_P(DotFormTest, AnotherUsersPrivateRowIsNotTakenOverByOpeningIt)
{
    // The last argument is the owner: the template is private to person 12, who isn't the current
    // user.
    AddDot(1, "P1", "Личный шаблон", 0, 12);
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        EXPECT_TRUE(f->PrivateCB->isChecked());
        // The selection makes the typed text replace the old code, giving P2 and not a mix of
        // both.
        f->CodeE->selectAll();
        TypeText(f->CodeE, QStringLiteral("P2"));
        f->OKBtn->click();
        return -1;
    });
    ASSERT_TRUE(EditDocument(nullptr, 1));
    // The code was changed and stored, yet the owner is still 12. Showing the ticked box must not
    // count as a click on it, or saving would hand the template to whoever opened it.
    EXPECT_EQ(Number("select DOT_USE_NO from DOCTEMPLETS where DOT_NO = 1"), 12);
    EXPECT_EQ(Str("select DOT_CODE from DOCTEMPLETS where DOT_NO = 1"), QStringLiteral("P2"));

    // The user's own click makes it his, and unticking makes it common.
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        f->PrivateCB->click(); // off: common
        f->PrivateCB->click(); // on: the user's
        f->OKBtn->click();
        return -1;
    });
    ASSERT_TRUE(EditDocument(nullptr, 1));
    EXPECT_EQ(Number("select DOT_USE_NO from DOCTEMPLETS where DOT_NO = 1"), UserPerson);
}

TEST_P(DotFormTest, CancelledPickersKeepTheLinks)
{
    AddDot(1, "D1", "Письмо", 1, 0);
    // Fills the links beforehand, so that a cancelled picker which cleared its link would show up
    // as a lost 5 or 11.
    Exec("update DOCTEMPLETS set DOT_ORG_NO = 5, DOT_PAT_NO = 11, DOT_PER3_NO = 12 where DOT_NO = "
         "1");
    // The organisation and client pickers cancel, the doctor picker returns person 12. Each call
    // hands back the factory it replaces.
    const TPickerFactory org = RegisterPicker(TPickerKind::Org, Fixed(0, ""));
    const TPickerFactory pat = RegisterPicker(TPickerKind::Pat, Fixed(0, ""));
    const TPickerFactory doc = RegisterPicker(TPickerKind::Doc, Fixed(12, "Петров Пётр"));
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        f->OrgBtn->click();
        f->PerBtn->click();
        f->Per1Btn->click();
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("ООО Ромашка"));
        EXPECT_EQ(f->Per1E->text(), QStringLiteral("Петров Пётр"));
        f->OKBtn->click();
        return -1;
    });
    // The result is kept and checked after the pickers are restored. A failing ASSERT leaves the
    // test at once, and asserting here would leave the fixed pickers registered for later tests.
    const bool stored = EditDocument(nullptr, 1);
    RegisterPicker(TPickerKind::Org, org);
    RegisterPicker(TPickerKind::Pat, pat);
    RegisterPicker(TPickerKind::Doc, doc);
    ASSERT_TRUE(stored);
    // The two cancelled links are unchanged, the author is the picked person 12, and the changer
    // is the current user 7.
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_ORG_NO = 5 and DOT_PAT_NO = 11 and "
                    "DOT_PER1_NO = 12 and DOT_PER2_NO = 7"),
              1);
}

TEST_P(DotFormTest, ANonRtfFileIsOnlyLinked)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("скан.pdf"));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. The content doesn't matter, since the form stores the path and doesn't read a
    // body from it.
    QFile(pdf).open(QIODevice::WriteOnly);
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    runner.Queue([&pdf](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        // Gives the form a body first, so the test can tell that linking the file leaves it alone.
        f->Body->Editor()->setPlainText(QStringLiteral("текст"));
        f->OpenDocumentFile(pdf, true);
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("текст"));
        // An empty name is taken from the file's name without its extension.
        EXPECT_EQ(f->NameE->text(), QStringLiteral("скан"));
        f->OKBtn->click();
        return -1;
    });
    ASSERT_TRUE(InsertDocument(nullptr, {}));
    EXPECT_EQ(Str("select DOT_FILENAME from DOCTEMPLETS"), pdf);
    // Exactly one message appears, telling the user what will be stored.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Shown()[0].Text.startsWith(QStringLiteral("В базу данных будет помещена")));
}

TEST_P(DotFormTest, TheOpenerTakesTheCardsHandOverAndClearsIt)
{
    // The openers must be registered before OpenRecordWindow can find a form for documents.
    RegisterDocumentOpeners();
    // A card passes its links to the next new document through this shared state. Here the
    // organisation is 5, there is no client, and the kind is 1, a document.
    Udi->NewOrgNo = 5;
    Udi->NewPerNo = 0;
    Udi->NewKind = 1;
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("ООО Ромашка"));
        f->OKBtn->click();
        return -1;
    });
    // A key of 0 asks for a new record.
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Dot, 0));
    EXPECT_EQ(Number("select DOT_ORG_NO from DOCTEMPLETS"), 5);
    // The opener clears the link after use; otherwise the next new document, opened from anywhere,
    // would inherit organisation 5.
    EXPECT_EQ(Udi->NewOrgNo, 0);

    // The organisation card's attach: the chosen row gets the organisation.
    AddDot(20, "T2", "Шаблон без организации", 0, 0);
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotSelForm*>(d);
        EXPECT_TRUE(f->TabQuery().Locate(QStringLiteral("DOT_NO"), 20));
        f->OKBtn->click();
        return -1;
    });
    // For the selection window the key isn't a document: it is the organisation that the chosen
    // row receives.
    ASSERT_TRUE(OpenRecordWindow(RecordForm::DotSel, 5));
    EXPECT_EQ(Number("select DOT_ORG_NO from DOCTEMPLETS where DOT_NO = 20"), 5);
}

TEST_P(DotFormTest, ThePickerListsCommonOrPrivateTemplatesOrDocuments)
{
    AddDot(1, "A", "Договор", 0, 0);
    AddDot(2, "B", "Анкета", 0, 12);
    AddDot(3, "C", "Справка", 1, 0);
    // The last three rows each lack one value: row 4 its code, row 5 its type and owner, row 6 its
    // owner. Comparisons with null aren't true in SQL, so a plain test for 0 would lose rows 5 and
    // 6.
    AddDot(4, nullptr, "Без кода", 0, 0);
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_CODE, DOT_NAME) values (5, 'E', 'Без типа')");
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_CODE, DOT_NAME, DOT_TYPE) values (6, 'F', "
         "'Без владельца', 0)");
    // Codes holds the expected codes, sorted and joined by commas. Common templates are rows 1, 4
    // and 6; row 4 has no code and reads as an empty string, which sorts first and gives ",A,F".
    // In the cases below, Kind 0 drops such a row and Kind 1 matches the text against the name.
    // The quote and percent must be taken as plain characters: read as a wildcard, the percent
    // could match rows, and a bare quote could break the statement.
    struct TCase
    {
        const char* Name;
        bool Private;
        bool Templates;
        int Kind;
        const char* Text;
        const char* Codes;
    } const cases[] = {
        {"common templates, owner none too", false, true, 2, "", ",A,F"},
        {"by code hides rows without one", false, true, 0, "", "A,F"},
        {"name in another case", false, true, 1, "ДОГ", "A"},
        {"private", true, true, 2, "", ""},
        {"documents, type none too", false, false, 2, "", "C,E"},
        {"a quote and a percent", false, true, 1, "'%", ""},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        const TDotSelSql sql =
            BuildDotSelSql(k.Private, UserPerson, k.Templates, k.Kind, QString::fromUtf8(k.Text));
        QStringList codes = StatementColumn(Db(), sql.Text, sql.Params, QStringLiteral("DOT_CODE"));
        // Sorted here so that the test depends on which rows are found and not on the order the
        // statement gives.
        codes.sort();
        EXPECT_EQ(codes.join(QLatin1Char(',')), QString::fromUtf8(k.Codes));
    }
    // The private case above is empty because row 2 belongs to person 12. Asked for as person 12,
    // the same list holds it.
    EXPECT_EQ(StatementColumn(Db(), BuildDotSelSql(true, 12, true, 2, {}).Text,
                              BuildDotSelSql(true, 12, true, 2, {}).Params,
                              QStringLiteral("DOT_CODE")),
              QStringList{QStringLiteral("B")});
}

// Uses the full database, where DOCTEMPLETS already has rows. Checks on a stored document
// therefore select it by key; counting the whole table would include rows that aren't the test's
// own.
class DotFillTest : public TFullDbTest
{
};

TEST_P(DotFillTest, FillByTemplateTakesTheRecordAndFillsTheFields)
{
    // The body mixes escaped code page characters with a field in literal braces. Both must come
    // through: the word decoded by the page named in the header, and the field still recognisable
    // for the fill.
    ExecSqlText(QStringLiteral("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALSTR, PRV_VALLONG) "
                               "values (110, 11, 'Справка', :L)"),
                {{QStringLiteral("L"),
                  QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'d1\\'EF\\'F0\\'E0\\'E2\\'EA\\'E0 "
                             "\\{DOT.DOT_NUMBER?\\}\\par}")}});
    TScriptedPickers pickers;
    // Plays the user choosing a template: its kind 11 with a name, and the body read back from the
    // row just inserted.
    pickers.QueueOk({{QStringLiteral("PAS_NO"), 11},
                     {QStringLiteral("PAS_NAME"), QStringLiteral("Заключение")},
                     {QStringLiteral("PRV_VALLONG"),
                      Blob("select PRV_VALLONG from PARVALS where PRV_NO = 110")}});
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        TypeText(f->NameE, QStringLiteral("Справка"));
        f->PasBtn->click(); // stores the new row first, so that its own fields fill
        EXPECT_TRUE(f->Stored());
        EXPECT_EQ(f->PasE->text(), QStringLiteral("Заключение"));
        // The number defaults to the id, so the filled field equals the text of the id box.
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("Справка ") + f->IdE->text());
        f->OKBtn->click();
        return -1;
    });
    double key = 0;
    ASSERT_TRUE(InsertDocument(nullptr, {}, &key));
    // A new database holds the shipped templates too: the new document is read by its key.
    EXPECT_EQ(Number("select DOT_PAS_NO from DOCTEMPLETS where DOT_NO = :K",
                     {{QStringLiteral("K"), key}}),
              11);
    // The stored bytes are turned back into text, which shows that the filled body was saved and
    // not just displayed.
    QTextDocument body;
    // Blob takes no parameters, so the key is put into the text as an integer. The temporary UTF-8
    // bytes live until the end of the whole call, which keeps the pointer passed to Blob valid.
    BlobToRichText(Blob(QStringLiteral("select DOT_TEXT from DOCTEMPLETS where DOT_NO = %1")
                            .arg(qint64(key))
                            .toUtf8()
                            .constData()),
                   &body);
    EXPECT_EQ(body.toPlainText(), QStringLiteral("Справка ") + QString::number(qint64(key)));
}

// The body's menu opens a template of the database (the row stored first) and fills the fields.
TEST_P(DotFillTest, TheBodysMenuOpensADatabaseTemplateAndFillsTheFields)
{
    ExecSqlText(
        QStringLiteral("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALSTR, PRV_VALLONG) "
                       "values (110, 11, 'Справка', :L)"),
        {{QStringLiteral("L"), QByteArray("{\\rtf1\\ansi Note \\{DOT.DOT_NUMBER?\\}\\par}")}});
    TScriptedPickers pickers;
    pickers.QueueOk({{QStringLiteral("PAS_NO"), 11},
                     {QStringLiteral("PAS_NAME"), QStringLiteral("Заключение")},
                     {QStringLiteral("PRV_VALLONG"),
                      Blob("select PRV_VALLONG from PARVALS where PRV_NO = 110")}});
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        QMenu* popup = f->Body->PopupMenu();
        // Finds a menu item by its object name and gives null if there is none, so the visible
        // text can be checked separately.
        const auto item = [popup](const char* name) {
            for (QAction* a : popup->actions())
                if (a->objectName() == QLatin1String(name))
                    return a;
            return static_cast<QAction*>(nullptr);
        };
        QAction* pas = item("PasItem");
        QAction* fill = item("FillFieldsItem");
        EXPECT_TRUE(pas &&
                    pas->text() == QStringLiteral("Открыть шаблон из справочника базы данных..."));
        EXPECT_TRUE(fill && fill->text() == QStringLiteral("Заполнить шаблонные поля..."));
        // EXPECT lets the step run on after a failure, so this return prevents a null item from
        // being triggered below.
        if (!pas || !fill)
            return 2;
        TypeText(f->NameE, QStringLiteral("Справка"));
        // Takes the same path as the template button: the new row is stored, the picked body
        // loaded and its field filled.
        pas->trigger();
        EXPECT_TRUE(f->Stored());
        EXPECT_EQ(f->PasE->text(), QStringLiteral("Заключение"));
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("Note ") + f->IdE->text());
        // Replaces the body with a new unfilled field to test the fill command alone. No picker
        // answer is needed, because the row already exists and the body comes from the editor.
        f->Body->Editor()->setPlainText(QStringLiteral("N {DOT.DOT_NUMBER?}"));
        fill->trigger();
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("N ") + f->IdE->text());
        f->CancelBtn->click();
        return -1;
    });
    // The row was stored by the menu command, but the form was cancelled, so the call still
    // returns false.
    ASSERT_FALSE(InsertDocument(nullptr, {}, nullptr));
    EXPECT_TRUE(runner.AllUsed());
}

// Runs both fixtures' parameterised tests against the engines; without these lines their TEST_P
// bodies would have no instances to run.
KV_INSTANTIATE_ENGINES(DotFormTest);
KV_INSTANTIATE_ENGINES(DotFillTest);

} // namespace
