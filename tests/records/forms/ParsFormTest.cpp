#include "RecordsFixture.h"

#include "core/db/Query.h"
#include "core/lib/Lib.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "records/forms/ParsForm.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QUrl>

class ParsFormTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"EREPAR", "ORDPAS", "NOTES", "PLITYPES", "PREFERENCES", "DIVISIONS", "TABLESS"}));
        NavigatorState().ByDiv = false;
    }
};

TEST_P(ParsFormTest, ListsFollowTheCurrentFormAndParameter)
{
    TScriptedDialogs dialogs;
    TParsForm f;
    EXPECT_EQ(f.PliG->model()->rowCount(), 3);
    // The first form is current: its two parameters, the first one's three values.
    EXPECT_EQ(f.CurrentPliNo(), 1);
    EXPECT_EQ(f.PasG->model()->rowCount(), 2);
    EXPECT_EQ(f.PrvG->model()->rowCount(), 3);
    f.ByFormB->setChecked(false);
    EXPECT_EQ(f.PasG->model()->rowCount(), 3);

    // Moving a value: nothing taken first, then the taken one goes to the current parameter.
    f.PutValueClick();
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Параметр для переноса не выделен"));
    f.TakeValueClick();
    const double taken = f.MovedValueNo;
    EXPECT_NE(taken, 0);
    f.PasG->setCurrentIndex(f.PasG->model()->index(2, 1));
    const double target = f.CurrentPasNo();
    f.PutValueClick();
    EXPECT_EQ(f.MovedValueNo, 0);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_NO = :P and PRV_PAR_NO = :T",
                    {{QStringLiteral("P"), taken}, {QStringLiteral("T"), target}}),
              1);

    // The package exchange says it is not there without the exchange module.
    f.DumpPliItemClick();
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("недоступен")));
}

TEST_P(ParsFormTest, ParametersGoToExcelFromRowFive)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    QList<QUrl> opened;
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    TParsForm f;
    const QString file = dir.filePath(QStringLiteral("pars.xlsx"));
    EXPECT_TRUE(f.ExportParametersToExcel(file));
    SetShellOpener(previous);
    EXPECT_EQ(opened.size(), 1);
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("ID"));
    QStringList names;
    for (int c = 1; c <= data.ColumnCount(); ++c)
        names << data.Cell(6, c);
    const int name = int(names.indexOf(QStringLiteral("PAS_NAME"))) + 1;
    ASSERT_GT(name, 0);
    EXPECT_EQ(data.Cell(8, name), QStringLiteral("Жалобы"));
    EXPECT_EQ(data.Cell(9, name), QStringLiteral("Заключение"));
}

KV_INSTANTIATE_ENGINES(ParsFormTest);
