// The document-types dictionary: the duplicate test of a new type only, the delete refused while
// a person's document uses the type, and the picker's search by name and by code.
#include "PatientsFixture.h"

#include "clients/dicts/DocTypes.h"

// Runs the dictionary panel and its picker against a small stored table, with dialogs driven by
// handlers and answers queued beforehand. Set-up stores two types, passport (code 21) and policy
// (code 3), and both tests count from these rows. A handler or answer has to be queued before the
// call that opens its dialog.
class DocTypesTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it is checked
        // here before any insert.
        if (HasFailure())
            return;
        Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME, DTPS_SERMAX, DTPS_NUMMAX) "
             "values (1, 21, 'Паспорт', 4, 6)");
        Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME) values (2, 3, 'Полис')");
    }
};

TEST_P(DocTypesTest, NewTypeMustNotRepeatCodeOrNameWhileAChangeMay)
{
    TDictPanel panel(DocTypesDef(), false);
    panel.Refresh();
    struct TCase
    {
        const char* Code;
        const char* Name;
        bool Stored;
    };
    // The first case repeats a stored code, the second a stored name. Code 5 is still free for the
    // third because the second was refused.
    for (const TCase& c :
         {TCase{"21", "Новый", false}, TCase{"5", "Полис", false}, TCase{"5", "Пропуск", true}}) {
        Runner.Queue([&c](QDialog* d) {
            SetFields(d, {{QStringLiteral("DTPS_CODE"), QString::fromUtf8(c.Code)},
                          {QStringLiteral("DTPS_NAME"), QString::fromUtf8(c.Name)}});
            PressOk(d);
            if (d->isVisible())
                d->reject(); // still open after a refusal: give up
            return 0;
        });
        // Giving up a refused dialog raises this question; a stored record closes without it.
        if (!c.Stored)
            Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        EXPECT_EQ(panel.InsertRecord(), c.Stored) << c.Code << c.Name;
    }
    // Two seeded rows plus the one accepted case.
    EXPECT_EQ(Count("select count(*) from DOCTYPES"), 3);
    EXPECT_EQ(Dialogs_.ShownTexts().count(GetMes(1377)), 2);

    // Changing the policy to the passport's code is stored.
    ASSERT_TRUE(panel.List().Locate(QStringLiteral("DTPS_NO"), 2));
    Runner.Queue(EditAndOk({{QStringLiteral("DTPS_CODE"), QStringLiteral("21")}}));
    EXPECT_TRUE(panel.UpdateRecord());
    EXPECT_EQ(Count("select count(*) from DOCTYPES where DTPS_CODE = 21"), 2);
}

TEST_P(DocTypesTest, TypeInUseIsNotDeletedAndPickerSearchesByNameOrCode)
{
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_NUMBER) values (1, 11, "
         "1, '123456')");
    TDictPanel panel(DocTypesDef(), false);
    panel.Refresh();
    ASSERT_TRUE(panel.List().Locate(QStringLiteral("DTPS_NO"), 1));
    EXPECT_FALSE(panel.DeleteRecord());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0), GetMes(1383));
    ASSERT_TRUE(panel.List().Locate(QStringLiteral("DTPS_NO"), 2));
    // No card uses type 2, so its delete gets as far as a confirmation.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(panel.DeleteRecord());
    EXPECT_EQ(Count("select count(*) from DOCTYPES"), 1);

    TDictPanel picker(DocTypesDef(), true);
    // Lower case against the stored 'Паспорт': a case-sensitive condition would leave no row.
    picker.SetSearchText(QStringLiteral("пас"));
    EXPECT_EQ(picker.List().RecordCount(), 1);
    picker.SetMode(1);
    picker.SetSearchText(QStringLiteral("21"));
    EXPECT_EQ(picker.List().RecordCount(), 1);
    picker.SetSearchText(QStringLiteral("2x"));
    EXPECT_EQ(picker.List().RecordCount(), 1); // not a number: no condition

    // Sentinel values: a cancelled choice must leave both output arguments as they were.
    double key = 7;
    QString name = QStringLiteral("было");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TDictSelForm*>(d);
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(SelectDocType(QString(), key, name));
    EXPECT_EQ(key, 7);
    EXPECT_EQ(name, QStringLiteral("было"));
}

KV_INSTANTIATE_ENGINES(DocTypesTest);
