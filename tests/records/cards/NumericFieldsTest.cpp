// The records' editors bind text fields to numeric columns (values, bounds, template numbers, form
// rows, Excel cells, links): each such field takes a number typed with a comma or a point, takes
// an empty text as NULL, refuses anything else at OK, and only whole numbers where the column
// holds whole numbers. The stored row holds a number on both engines.
#include "CardsFixture.h"

#include "core/shell/ModuleNames.h"
#include "core/lib/BaseLibEdit.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/FieldBinder.h"
#include "records/cards/OrvNote.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsForms.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <cmath>
#include <limits>

#include <algorithm>
#include <functional>

namespace {

// Types into every editable text field the editor's binder ties to a numeric column and checks
// what the record takes; leaves each field holding `finalText` (a whole field "12"). Returns the
// fields it typed into.
QStringList CheckNumericFields(TEditorForm* form, TScriptedDialogs& dialogs,
                               const QString& finalText)
{
    QStringList checked;
    for (const TFieldBinder::TBoundField& b : form->Binder().NumericTextFields()) {
        auto* edit = qobject_cast<QLineEdit*>(b.Widget.data());
        auto* memo = qobject_cast<QPlainTextEdit*>(b.Widget.data());
        if ((!edit && !memo) || (edit && edit->isReadOnly()) || (memo && memo->isReadOnly()) ||
            !b.Widget->isEnabled())
            continue;
        const std::string name = b.Field.toStdString();
        const auto type = [&](const QString& text) {
            if (edit) {
                edit->setText(text);
                Q_EMIT edit->textEdited(text);
            } else {
                memo->setPlainText(text);
            }
        };
        const TField field = b.Query->FieldByName(b.Field);
        type(QStringLiteral("12"));
        EXPECT_EQ(field.AsFloat(), 12) << name;

        struct TCase
        {
            const char* Typed;
            double Number; // what a column of any numbers takes; NaN: refused
        };
        const double refused = std::numeric_limits<double>::quiet_NaN();
        const TCase cases[] = {{" 4,5 ", 4.5},    {"4.5", 4.5},       {"-0,25", -0.25},
                               {"abc", refused},  {"4,5,6", refused}, {"nan", refused},
                               {"1e999", refused}};
        for (const TCase& c : cases) {
            type(QStringLiteral("12"));
            dialogs.Clear();
            type(QString::fromUtf8(c.Typed));
            const bool takes = !std::isnan(c.Number) && !b.Whole;
            EXPECT_EQ(form->Binder().CheckTextWidths(), takes) << name << " " << c.Typed;
            if (takes) {
                EXPECT_EQ(field.Value().typeId(), QMetaType::Double) << name << " " << c.Typed;
                EXPECT_DOUBLE_EQ(field.AsFloat(), c.Number) << name << " " << c.Typed;
                EXPECT_TRUE(dialogs.Shown().empty()) << name;
            } else {
                // The field keeps what it held; OK names the text.
                EXPECT_EQ(field.AsFloat(), 12) << name << " " << c.Typed;
                EXPECT_EQ(
                    dialogs.ShownTexts().value(0),
                    NotANumberMessage(QString::fromUtf8(c.Typed), b.Whole && !std::isnan(c.Number)))
                    << name << " " << c.Typed;
            }
        }
        type(QString());
        EXPECT_TRUE(field.IsNull()) << name;
        EXPECT_TRUE(form->Binder().CheckTextWidths()) << name;
        type(b.Whole ? QStringLiteral("12") : finalText);
        dialogs.Clear();
        checked << b.Field;
    }
    checked.sort();
    return checked;
}

class NumericFieldsTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        AddNote(50);
        AddValues(50); // ORDPAS 503 is the value of "Гемоглобин" (type 3)
        Exec("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_CODE, PRV_VALSTR, PRV_VALNUM) values "
             "(60, 12, '1', '3', 3)");
        Exec("insert into EXCELREPS (ERE_NO, ERE_CODE, ERE_NAME, ERE_FILE, ERE_ROW_START, "
             "ERE_COL_START) values (70, '1', 'Биохимия', 'bio.xlsx', 1, 1)");
        Exec("update EREPAR set EPA_ERE_NO = 70, EPA_PAS_NO = 12 where EPA_NO = 202");
    }

public:
    // The editor over its own single-record query, through the edit protocol's update.
    template <typename TForm> bool Update(const char* table, const char* key, double no)
    {
        TQuery udi(Db());
        udi.SetSql(QStringLiteral("select * from %1 where %2 = :UdiNo")
                       .arg(QLatin1String(table), QLatin1String(key)));
        return UpdateViaFormKey(
            udi, nullptr, Db(), QString::fromLatin1(key),
            [&udi] { return std::make_unique<TForm>(nullptr, &udi); }, no);
    }
};

TEST_P(NumericFieldsTest, EveryNumericTextFieldTakesOnlyNumbers)
{
    struct TEditor
    {
        const char* Name;
        std::function<bool(NumericFieldsTest&)> Open;
        QStringList Fields;      // the numeric text fields it offers
        const char* StoredCheck; // one row after OK with "4,5" (whole fields 12)
    };
    const std::vector<TEditor> editors = {
        {"TOrvNoteForm",
         [](NumericFieldsTest&) { return OpenRecordWindow(RecordForm::OrvNote, 50); },
         {QStringLiteral("NOTE_LAB_NO"), QStringLiteral("NOTE_ORD_NO")},
         "select count(*) from NOTES where NOTE_NO = 50 and NOTE_LAB_NO = 12 and NOTE_ORD_NO = 12 "
         "and NOTE_TYPE = 'Z'"},
        {"TOpaForm",
         [](NumericFieldsTest&) { return OpenRecordWindow(RecordForm::Opa, 503); },
         {QStringLiteral("OPA_PAS_OD"), QStringLiteral("OPA_PAS_OS")},
         "select count(*) from ORDPAS where OPA_NO = 503 and OPA_PAS_OD = 4.5 and OPA_PAS_OS = 4.5 "
         "and OPA_PAS_TEXT = '4,5'"},
        {"TPasForm",
         [](NumericFieldsTest&) {
             TParsDM dm;
             return dm.EditParameter(nullptr, 12);
         },
         {QStringLiteral("PAS_VALMAX"), QStringLiteral("PAS_VALMIN")},
         "select count(*) from PARAMETERS where PAS_NO = 12 and PAS_VALMIN = 4.5 and "
         "PAS_VALMAX = 4.5"},
        {"TPrvForm",
         [](NumericFieldsTest& t) {
             ParsDefaults().CurrentParameterNo = 12;
             return t.Update<TPrvForm>("PARVALS", "PRV_NO", 60);
         },
         {QStringLiteral("PRV_VALNUM")},
         "select count(*) from PARVALS where PRV_NO = 60 and PRV_VALNUM = 4.5"},
        {"TPilForm",
         [](NumericFieldsTest& t) { return t.Update<TPilForm>("PARLIS", "PIL_NO", 3); },
         {QStringLiteral("PIL_C1"), QStringLiteral("PIL_C2"), QStringLiteral("PIL_ROW")},
         "select count(*) from PARLIS where PIL_NO = 3 and PIL_ROW = 12 and PIL_C1 = 12 and "
         "PIL_C2 = 12"},
        {"TEreForm",
         [](NumericFieldsTest& t) { return t.Update<TEreForm>("EXCELREPS", "ERE_NO", 70); },
         {QStringLiteral("ERE_COL_START"), QStringLiteral("ERE_ROW_START")},
         "select count(*) from EXCELREPS where ERE_NO = 70 and ERE_ROW_START = 12 and "
         "ERE_COL_START = 12"},
        {"TEpaForm",
         [](NumericFieldsTest& t) { return t.Update<TEpaForm>("EREPAR", "EPA_NO", 202); },
         {QStringLiteral("EPA_COL"), QStringLiteral("EPA_PAS_NO"), QStringLiteral("EPA_ROW")},
         "select count(*) from EREPAR where EPA_NO = 202 and EPA_ROW = 12 and EPA_COL = 12"},
    };
    for (const TEditor& e : editors) {
        SCOPED_TRACE(e.Name);
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        QStringList checked;
        runner.Queue([&](QDialog* d) {
            auto* form = qobject_cast<TEditorForm*>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 2;
            checked = CheckNumericFields(form, dialogs, QStringLiteral("4,5"));
            form->OKBtnClick();
            return 2; // when OK left it open
        });
        EXPECT_TRUE(e.Open(*this)) << dialogs.ShownTexts().join(u'\n').toStdString();
        EXPECT_EQ(checked, e.Fields);
        EXPECT_EQ(Count(e.StoredCheck), 1);
    }
}

// A number an embedded database once took as text ("4,5" in a numeric column) reads as the
// number: the value table shows it as typed and colours it by its bounds, and the value editor
// opens and stores it as a number.
TEST_P(NumericFieldsTest, ANumberKeptAsTextReadsAsTheNumber)
{
    if (Db()->Engine() != TEngine::SQLite)
        GTEST_SKIP() << "a server keeps no text in a numeric column";
    Exec("update ORDPAS set OPA_PAS_OD = '6,5', OPA_PAS_TEXT = '6,5' where OPA_NO = 503");
    Exec("update PARAMETERS set PAS_VALMAX = '5,5' where PAS_NO = 12");
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        auto* model = qobject_cast<TValueTableModel*>(f->OpaG->model());
        EXPECT_NE(model, nullptr);
        bool found = false;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            f->OpaG->setCurrentIndex(model->index(row, 0));
            if (f->OpaQuery().FieldByName(QStringLiteral("OPA_NO")).AsFloat() != 503)
                continue;
            found = true;
            const int valueColumn = f->OpaQuery().FindFieldIndex(QStringLiteral("OPA_PAS_TEXT"));
            EXPECT_EQ(model->index(row, valueColumn).data().toString(), QStringLiteral("6,5"));
            EXPECT_TRUE(model->OutOfRange(row));
            EXPECT_DOUBLE_EQ(f->OpaQuery().FieldByName(QStringLiteral("OPA_PAS_OD")).AsFloat(),
                             6.5);
        }
        EXPECT_TRUE(found);
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 50);

    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOpaForm*>(d);
        EXPECT_EQ(f->OdE->text(), QStringLiteral("6,5"));
        f->OsE->setText(QStringLiteral("1"));
        Q_EMIT f->OsE->textEdited(f->OsE->text());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Opa, 503));
    EXPECT_TRUE(dialogs.Shown().empty()) << dialogs.ShownTexts().join(u'\n').toStdString();
    EXPECT_EQ(Str("select typeof(OPA_PAS_OD) from ORDPAS where OPA_NO = 503"),
              QStringLiteral("text")); // untouched, left as it was
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OS from ORDPAS where OPA_NO = 503"), 1);
}

KV_INSTANTIATE_ENGINES(NumericFieldsTest);

} // namespace
